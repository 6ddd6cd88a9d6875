#include "ui/main/CPingWindow.h"

#include <QCloseEvent>

#include "ui/main/Ipv4.h"
#include "ui_CPingWindow.h"

namespace novu {

CPingWindow::CPingWindow(const QString& address, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CPingWindow>()) {
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Ping ") + address);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &CPingWindow::OnReadyRead);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_ui->editOutput->appendPlainText(QStringLiteral("ping could not be started"));
            emit outputAppended();
        }
    });
    if (!IsDottedIpv4(address)) {
        m_ui->editOutput->appendPlainText(QStringLiteral("Not an IPv4 address: ") + address);
        return;
    }
    // An argument list, never a shell: the address is one argument and
    // nothing in it can become a command. Linux ping is continuous already.
    m_process.start(QStringLiteral("ping"), PingArguments(address), QIODevice::ReadOnly);
}

CPingWindow::~CPingWindow() {
    Stop();
}

QStringList CPingWindow::PingArguments(const QString& address) {
    // "-n": numbers only, so ping never asks a resolver about the address.
    return {QStringLiteral("-n"), address};
}

bool CPingWindow::IsRunning() const {
    return m_process.state() != QProcess::NotRunning;
}

QString CPingWindow::Output() const {
    return m_ui->editOutput->toPlainText();
}

void CPingWindow::OnReadyRead() {
    const QString text = QString::fromLocal8Bit(m_process.readAll());
    m_ui->editOutput->moveCursor(QTextCursor::End);
    m_ui->editOutput->insertPlainText(text);
    m_ui->editOutput->moveCursor(QTextCursor::End);
    emit outputAppended();
}

void CPingWindow::Stop() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(1000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void CPingWindow::closeEvent(QCloseEvent* event) {
    Stop();
    // Not QDialog's, which would go round through reject().
    event->accept();
}

void CPingWindow::reject() {
    close();
}

void CPingWindow::hideEvent(QHideEvent* event) {
    Stop();
    QDialog::hideEvent(event);
}

} // namespace novu
