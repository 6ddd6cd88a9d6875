// The diagnostic log on Qt's logging categories: "novu.link" and
// "novu.engine", silent unless QT_LOGGING_RULES (or a rules file) turns them
// on, for example QT_LOGGING_RULES="novu.*.info=true".
#pragma once

#include <QLoggingCategory>

#include "engine/Log.h"

namespace novu {

Q_DECLARE_LOGGING_CATEGORY(LinkCategory)
Q_DECLARE_LOGGING_CATEGORY(EngineCategory)

class QtLog final : public ILog {
  public:
    bool Enabled(LogTopic topic) const override;
    void Write(LogTopic topic, const std::string& line) override;
};

} // namespace novu
