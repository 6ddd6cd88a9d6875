// How the wall service reaches its broker: the [mqtt] section of the
// service's configuration. Plain C++ so that the service can read it before
// any event loop exists and the tests can check it without one.
#pragma once

#include <string>
#include <vector>

namespace novu::service::mqtt {

struct MqttSettings {
    // Off unless the section names a broker: a service without one must not
    // start dialling localhost on its own.
    bool enabled = false;
    std::string host;
    int port = 1883; // 8883 when a CA is given and no port
    // Fixed, so that the broker keeps the session (and the commands queued for
    // it) while the service is away. Empty: "novud-" and the host name.
    std::string clientId;
    std::string user;
    std::string password;     // inline; prefer passwordFile
    std::string passwordFile; // its first line is the password
    std::string caFile;       // any of caFile / caPath turns TLS on
    std::string caPath;
    std::string certFile; // client certificate and key, both or neither
    std::string keyFile;
    std::string prefix = "novu";
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
    int keepaliveSeconds = 30;
    // How long the broker keeps the session while the service is gone.
    int sessionExpirySeconds = 86400;
    int reconnectMinSeconds = 1; // first wait after a loss, doubled up to the max
    int reconnectMaxSeconds = 60;
    // Not from the file: the service's own.
    std::string serviceVersion;
    std::string serviceId; // stable across runs; names the discovered devices

    bool UsesTls() const { return !caFile.empty() || !caPath.empty(); }
};

struct MqttSettingsResult {
    MqttSettings settings;
    std::vector<std::string> errors; // "novud.ini:4: port: 70000 is not a port (1 to 65535)"
};

// Reads the [mqtt] section of an INI text, by the rules of every INI file
// the programs read (formats/IniText: ';' comments to the end of the line,
// values in double quotes with escapes). Lines before the first section
// header count as the section too, so the section's body alone parses;
// other sections are skipped. Unknown keys are errors: a misspelt
// "pasword_file" should not quietly connect without a password. Errors
// name fileName and the line.
MqttSettingsResult ParseMqttSettings(const std::string& iniText,
                                     const std::string& fileName = "novud.ini");

// The password to log in with: the inline one, or the first line of the
// password file, which only its owner may read. On failure returns false
// and says why in error, never quoting the file's content.
bool LoadMqttPassword(const MqttSettings& settings, std::string& password, std::string& error);

// True when group or others may read the file: LoadMqttPassword refuses it.
bool PasswordFileIsOpen(const std::string& path);

} // namespace novu::service::mqtt
