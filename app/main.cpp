#include "app/CNOVUApp.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include <fontconfig/fontconfig.h>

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
    // Reading the font configuration takes longer than anything else before
    // the window can show, and needs nothing of Qt: it runs while Qt loads
    // its platform plugin and meets the display, and Qt's font database then
    // finds it done. fontconfig takes concurrent first uses.
    std::jthread fontConfig([] { FcInit(); });
    novu::CNOVUApp app(argc, argv);
    return app.Run();
}
