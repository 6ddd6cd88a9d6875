/*
 * Reads the broker settings from INI text and, as a separate step, the password. ParseMqttSettings
 * looks each key up in a table of handlers that write into the result, collecting errors instead
 * of stopping at the first, then checks the settings against each other; any error leaves the
 * bridge disabled. LoadMqttPassword takes the finished settings and reads the password file only
 * if one is named, after PasswordFileIsOpen has looked at its permissions.
 */
#include "MqttSettings.h"

#include "formats/IniText.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace novu::service::mqtt {

using novu::IniItem;
using novu::ReadIniItems;

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ParseInt(const std::string& text, int low, int high, int& out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "80x" is refused by the end test;
    // a number too large for an int sets ec. On failure out keeps its old value, here the
    // setting's default.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseBool(const std::string& text, bool& out) {
    const std::string v = Lower(text);
    if (v == "true" || v == "yes" || v == "on" || v == "1") {
        out = true;
        return true;
    }
    if (v == "false" || v == "no" || v == "off" || v == "0") {
        out = false;
        return true;
    }
    return false;
}

// Topic levels a prefix may not hold: wildcards would subscribe to far more
// than the service's own topics, and empty levels make topics nobody types.
bool ValidTopicPrefix(const std::string& p) {
    if (p.empty() || p.front() == '/' || p.back() == '/')
        return false;
    if (p.find_first_of("+#") != std::string::npos || p.find("//") != std::string::npos)
        return false;
    return true;
}

} // namespace

MqttSettingsResult ParseMqttSettings(const std::string& iniText, const std::string& fileName) {
    MqttSettingsResult result;
    MqttSettings& s = result.settings;
    bool portGiven = false;
    bool enabledGiven = false;
    bool enabledValue = false;
    std::map<std::string, int> seen;

    // The three makers below return handlers that hold a reference to the field and give back an
    // empty string for success or the reason for refusal. The fields must therefore outlive the
    // table, which they do as locals of this call.
    auto text = [](std::string& field) {
        return [&field](const std::string& v) {
            field = v;
            return std::string();
        };
    };
    auto number = [](int& field, int low, int high, const char* what) {
        return [&field, low, high, what](const std::string& v) {
            if (!ParseInt(v, low, high, field))
                return "\"" + v + "\" is not " + what + " (" + std::to_string(low) + " to " +
                       std::to_string(high) + ")";
            return std::string();
        };
    };
    auto flag = [](bool& field) {
        return [&field](const std::string& v) {
            if (!ParseBool(v, field))
                return "\"" + v + "\" is not true or false";
            return std::string();
        };
    };

    const std::map<std::string, std::function<std::string(const std::string&)>> keys = {
        {"enabled", flag(enabledValue)},
        {"host", text(s.host)},
        {"port",
         [&](const std::string& v) {
             portGiven = true;
             return number(s.port, 1, 65535, "a port")(v);
         }},
        {"client_id", text(s.clientId)},
        {"user", text(s.user)},
        {"password", text(s.password)},
        {"password_file", text(s.passwordFile)},
        {"ca_file", text(s.caFile)},
        {"ca_path", text(s.caPath)},
        {"cert_file", text(s.certFile)},
        {"key_file", text(s.keyFile)},
        {"prefix",
         [&](const std::string& v) {
             if (!ValidTopicPrefix(v))
                 return "\"" + v + "\" is not a topic prefix (no +, #, empty or outer /)";
             s.prefix = v;
             return std::string();
         }},
        {"discovery", flag(s.discovery)},
        {"discovery_prefix",
         [&](const std::string& v) {
             if (!ValidTopicPrefix(v))
                 return "\"" + v + "\" is not a topic prefix (no +, #, empty or outer /)";
             s.discoveryPrefix = v;
             return std::string();
         }},
        {"keepalive", number(s.keepaliveSeconds, 5, 3600, "a keepalive in seconds")},
        {"session_expiry",
         number(s.sessionExpirySeconds, 0, 31536000, "a session expiry in seconds")},
        {"reconnect_min", number(s.reconnectMinSeconds, 1, 3600, "a wait in seconds")},
        {"reconnect_max", number(s.reconnectMaxSeconds, 1, 3600, "a wait in seconds")},
    };

    for (const IniItem& item : ReadIniItems(iniText)) {
        auto fail = [&](const std::string& why) {
            result.errors.push_back(fileName + ":" + std::to_string(item.line) + ": " + why);
        };
        // Keys before the first header count as the section: its body alone parses.
        const bool inSection = item.section.empty() || Lower(item.section) == "mqtt";
        if (item.kind == IniItem::Kind::Section)
            continue;
        // Other sections are skipped whole, malformed lines included, so the text may hold
        // settings for other readers.
        if (!inSection)
            continue;
        if (item.kind == IniItem::Kind::Malformed) {
            fail("\"" + item.text + "\" is not key=value or [section]");
            continue;
        }
        const std::string key = Lower(item.key);
        const auto it = keys.find(key);
        if (it == keys.end()) {
            fail("unknown key \"" + key + "\" in [mqtt]");
            continue;
        }
        // The first value stays: host=a followed by host=b keeps a and reports one error. Unknown
        // keys were turned away above and are not counted.
        if (seen[key]++ > 0) {
            fail(key + " is given twice");
            continue;
        }
        if (key == "enabled")
            enabledGiven = true;
        // The password's own text never reaches an error message.
        const std::string why = it->second(item.value);
        if (!why.empty())
            fail(key + ": " + why);
    }

    // Waits until the whole text is read, as the port key may come after the TLS keys. A port that
    // was written down is kept, even with TLS.
    if (!portGiven && s.UsesTls())
        s.port = 8883;
    if (s.certFile.empty() != s.keyFile.empty())
        result.errors.push_back("cert_file and key_file go together");
    if (!s.password.empty() && !s.passwordFile.empty())
        result.errors.push_back("password and password_file: give one of them");
    if ((!s.password.empty() || !s.passwordFile.empty()) && s.user.empty())
        result.errors.push_back("a password needs a user");
    if (s.reconnectMinSeconds > s.reconnectMaxSeconds)
        result.errors.push_back("reconnect_min is above reconnect_max");
    // A host alone switches the bridge on; enabled=false keeps the host but switches it off. This
    // must come before the two tests below, since the second one clears enabled again after any
    // error, the missing host included.
    s.enabled = enabledGiven ? enabledValue : !s.host.empty();
    if (s.enabled && s.host.empty())
        result.errors.push_back("enabled without a host");
    if (!result.errors.empty())
        s.enabled = false;
    return result;
}

bool LoadMqttPassword(const MqttSettings& settings, std::string& password, std::string& error) {
    // Without a file the inline password is used, and it may be empty, which is not an error here.
    if (settings.passwordFile.empty()) {
        password = settings.password;
        return true;
    }
    // The password in it opens the walls to whoever reads it.
    if (PasswordFileIsOpen(settings.passwordFile)) {
        error = "the password file " + settings.passwordFile +
                " can be read by others than its owner; it is not used (chmod 600 it)";
        return false;
    }
    std::ifstream in(settings.passwordFile, std::ios::binary);
    if (!in) {
        error = "cannot read the password file " + settings.passwordFile;
        return false;
    }
    // Only the first line counts; a '\r' from Windows line ends is dropped, but blanks stay part
    // of the password. An empty first line is refused even when text follows.
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty()) {
        error = "the password file " + settings.passwordFile + " is empty";
        return false;
    }
    password = line;
    return true;
}

// True when others than the owner may read the file.
bool PasswordFileIsOpen(const std::string& path) {
    struct stat st {};
    // 0077 covers the read, write and execute bits of group and others: mode 0600 gives false,
    // 0640 leaves 0040 and gives true. stat follows a symbolic link, so the target's mode counts.
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0077) != 0;
}

} // namespace novu::service::mqtt
