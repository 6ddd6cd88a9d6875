// A bridge in a process of its own, over fake walls "lobby" and "hall", so that a test
// can kill it outright and watch the broker's last will.
#include "FakeWall.h"
#include "service/mqtt/MqttBridge.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: novu_mqtt_bridge_host SETTINGS.ini\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const auto parsed = novu::service::mqtt::ParseMqttSettings(text.str());
    for (const std::string& e : parsed.errors)
        std::cerr << e << "\n";
    if (!parsed.errors.empty())
        return 2;
    novu::service::testing::FakeWall lobby("lobby", 2, 2);
    novu::service::testing::FakeWall hall("hall", 1, 1);
    novu::service::testing::FakeDirectory directory;
    directory.walls = {&lobby, &hall};
    novu::service::mqtt::MqttBridge bridge(
        directory, parsed.settings, [](const std::string& line) { std::cerr << line << "\n"; });
    if (!bridge.Start())
        return 1;
    return app.exec();
}
