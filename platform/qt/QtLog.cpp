#include "platform/qt/QtLog.h"

#include <QString>

namespace novu {

// Warnings and worse only, by default: the events are written as info.
Q_LOGGING_CATEGORY(LinkCategory, "novu.link", QtWarningMsg)
Q_LOGGING_CATEGORY(EngineCategory, "novu.engine", QtWarningMsg)

namespace {
const QLoggingCategory& CategoryOf(LogTopic topic) {
    return topic == LogTopic::Link ? LinkCategory() : EngineCategory();
}
} // namespace

bool QtLog::Enabled(LogTopic topic) const {
    return CategoryOf(topic).isInfoEnabled();
}

void QtLog::Write(LogTopic topic, const std::string& line) {
    qCInfo(CategoryOf(topic)).noquote() << QString::fromStdString(line);
}

} // namespace novu
