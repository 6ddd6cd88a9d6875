#include "app/CNOVUApp.h"
#include "app/StartupThread.h"

#include <cstdio>
#include <cstring>

#include "NovuBuildInfo.h"

int main(int argc, char** argv) {
    // Answered before the application object exists, so that both work
    // without a display; every other argument is left to Qt, as before.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("novu %s\n", novu::ProgramVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs("usage: novu [--version | --help]\n"
                       "The NOVU console for video walls of QUVA LCD units.\n"
                       "\n"
                       "  --version  show the version\n"
                       "  --help     show this text\n"
                       "Qt's own options (-platform and the like) are understood as well.\n",
                       stdout);
            return 0;
        }
    }
    novu::StartupThread startup;
    novu::CNOVUApp app(argc, argv);
    startup.ApplicationReady();
    const int result = app.Run();
    startup.Join();
    return result;
}
