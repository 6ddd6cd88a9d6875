#include "app/CNOVUApp.h"

int main(int argc, char** argv) {
    novu::CNOVUApp app(argc, argv);
    return app.Run();
}
