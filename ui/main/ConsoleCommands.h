// The main window's own commands that its menu and the console's keys give,
// beside opening a tool dialog (ConsoleToolDialogs does that).
#pragma once

namespace novu {

class IConsoleCommands {
  public:
    virtual ~IConsoleCommands() = default;
    // "Connect" and "Disconnect" of the Communication menu; the menu's marks
    // follow what came of them.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // File > Exit: the window closes, unless a slide show plays.
    virtual void Exit() = 0;
    // The setup dialog, the maker's home page and the About box.
    virtual void Setup() = 0;
    virtual void HomePage() = 0;
    virtual void About() = 0;
    // "Send Design to Wall": the grid as it stands, to every unit.
    virtual void SendDesign() = 0;
};

} // namespace novu
