// Dotted IPv4 addresses as the operator types them: four decimal fields of
// 0..255, nothing else. Anything handed to ping or to the socket passes here.
#pragma once

#include <QString>
#include <QValidator>

namespace novu {

bool IsDottedIpv4(const QString& text);

// Accepts partial input while typing; only a full address is Acceptable.
class Ipv4Validator final : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace novu
