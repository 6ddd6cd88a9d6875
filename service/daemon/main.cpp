// novud: the wall service.
#include "service/daemon/ServiceMain.h"

int main(int argc, char** argv) {
    return novu::service::RunService(argc, argv);
}
