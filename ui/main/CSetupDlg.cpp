/*
 * Lets the operator choose serial or LAN, connect, and ping the wall's address. The dialog works
 * directly on the shared SessionState: a radio click changes LanMode at once, and Connect and Ping
 * store the address there before they call the matching action. Closing the dialog takes none of
 * this back. The actions are callbacks of the owner and may be empty, in which case the step is
 * skipped.
 */
#include "ui/main/CSetupDlg.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include "transport/ComPorts.h"
#include "transport/LinkSession.h"
#include "ui/common/ReadingTabOrder.h"
#include "ui/main/Ipv4.h"
#include "ui_CSetupDlg.h"

namespace novu {

CSetupDlg::CSetupDlg(SessionState& state, IKeyValueStore& portMap,
                     const std::vector<std::string>& foundPorts, Actions actions, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CSetupDlg>()), m_s(state), m_portMap(portMap),
      m_actions(std::move(actions)) {
    m_ui->setupUi(this);
    SetReadingTabOrder(this);
    // The two radios sit in different frames, and Qt makes only the radios
    // of one parent exclusive: the group keeps exactly one of them checked.
    auto* transport = new QButtonGroup(this);
    transport->setObjectName(QStringLiteral("groupTransport"));
    transport->addButton(m_ui->rbtnSerial);
    transport->addButton(m_ui->rbtnSocket);
    m_ui->editIp->setValidator(new Ipv4Validator(m_ui->editIp));
    m_ui->editPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this));
    m_ui->comboBaud->addItem(QString::number(LinkSession::SerialBaud));

    // With a link up, the radios only show the transport in use and everything that could change
    // it is disabled. Without one, the click handlers are called directly, so that the first
    // display follows the same path as a later click.
    if (m_s.Connected == 1) {
        m_ui->rbtnSocket->setChecked(m_s.LanMode == 1);
        m_ui->rbtnSerial->setChecked(m_s.LanMode != 1);
        ControlEnableState();
        m_ui->btnConnect->setEnabled(false);
    } else {
        m_ui->rbtnSerial->setEnabled(true);
        m_ui->rbtnSocket->setEnabled(true);
        if (m_s.LanMode == 1) {
            OnBnClickedSocket();
        } else {
            OnBnClickedSerial();
        }
        m_ui->btnConnect->setEnabled(true);
    }

    // The link always runs at the wall's one baud rate and the wall always listens on the
    // one LAN port, so neither is ever editable.
    m_ui->comboBaud->setCurrentIndex(0);
    // This has to stay after the branch above; the click handlers do not enable the baud rate or
    // the LAN port either, so both remain disabled.
    m_ui->comboBaud->setEnabled(false);
    m_ui->editIp->setText(QString::fromStdString(m_s.IPaddress));
    m_ui->editPort->setText(QString::number(m_s.LanPort));
    m_ui->editPort->setEnabled(false);
    for (const std::string& name : foundPorts) {
        // An empty name ends the list; names after it are not shown.
        if (name.empty()) {
            break;
        }
        m_ui->comboComPort->addItem(QString::fromStdString(name));
    }
    if (m_ui->comboComPort->count() > 0) {
        m_ui->comboComPort->setCurrentIndex(0);
    }
    // The index signal is connected only further down, so the first device path is filled in by
    // hand.
    ShowComDevice();

    connect(m_ui->rbtnSerial, &QRadioButton::clicked, this, &CSetupDlg::OnBnClickedSerial);
    connect(m_ui->rbtnSocket, &QRadioButton::clicked, this, &CSetupDlg::OnBnClickedSocket);
    connect(m_ui->btnConnect, &QPushButton::clicked, this, &CSetupDlg::OnBnClickedConnect);
    connect(m_ui->btnPingTest, &QPushButton::clicked, this, &CSetupDlg::OnBnClickedPingTest);
    connect(m_ui->comboComPort, &QComboBox::currentIndexChanged, this, &CSetupDlg::ShowComDevice);
}

// Defined here because the header only declares Ui::CSetupDlg, and unique_ptr needs the complete
// type to delete it.
CSetupDlg::~CSetupDlg() = default;

// Reads from the fourth character on and gives 0 when that is no number: "COM" leaves an empty
// string and "COM3:" leaves "3:", and both fail in toInt. Callers take 0 as "no COM port".
int CSetupDlg::PortNumberOf(const QString& name) {
    // "COM3" carries one digit, "COM12" two.
    const QString digits = name.size() >= 5 ? name.mid(3, 2) : name.mid(3, 1);
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

// Disables every transport input, the radios included. The click handlers call this first and then
// enable what their transport needs, so no field of the other one stays enabled. The Connect and
// Ping buttons are not touched.
void CSetupDlg::ControlEnableState() {
    m_ui->comboComPort->setEnabled(false);
    m_ui->comboBaud->setEnabled(false);
    m_ui->editIp->setEnabled(false);
    m_ui->editPort->setEnabled(false);
    m_ui->rbtnSerial->setEnabled(false);
    m_ui->rbtnSocket->setEnabled(false);
}

void CSetupDlg::OnBnClickedSerial() {
    if (m_s.Connected == 1) {
        return;
    }
    // Needed for the call from the constructor; after a real click the radio is already checked.
    m_ui->rbtnSerial->setChecked(true);
    m_s.LanMode = 0;
    ControlEnableState();
    m_ui->comboComPort->setEnabled(true);
    m_ui->rbtnSerial->setEnabled(true);
    // Both radios are enabled again, or the operator could not switch back.
    m_ui->rbtnSocket->setEnabled(true);
}

void CSetupDlg::OnBnClickedSocket() {
    if (m_s.Connected == 1) {
        return;
    }
    m_ui->rbtnSocket->setChecked(true);
    m_s.LanMode = 1;
    ControlEnableState();
    m_ui->editIp->setEnabled(true);
    m_ui->rbtnSerial->setEnabled(true);
    m_ui->rbtnSocket->setEnabled(true);
}

// Checks the input, stores it in the session and then runs the connect action, which finds its
// port and address there. Input that fails a check returns before anything is stored.
void CSetupDlg::OnBnClickedConnect() {
    int port = 0;
    if (m_ui->rbtnSerial->isChecked()) {
        if (m_ui->comboComPort->currentIndex() < 0) {
            return;
        }
        port = PortNumberOf(m_ui->comboComPort->currentText());
        if (port == 0) {
            return; // not a COM name: port 0 would silently mean the LAN
        }
    } else {
        const QString address = m_ui->editIp->text().trimmed();
        if (!IsDottedIpv4(address)) {
            return;
        }
        // Stored before relabelLan runs, since that callback shows IPaddress.
        m_s.IPaddress = address.toStdString();
        if (m_actions.relabelLan) {
            m_actions.relabelLan();
        }
    }
    // 0 stands for the LAN here, the value port keeps on the socket path.
    m_s.ComPort = static_cast<uint16_t>(port);
    if (m_actions.connect) {
        m_actions.connect();
    }
    // The result is read right after the action returns, so the action has to set Connected before
    // it does. On failure the dialog stays open for another try.
    if (m_s.Connected == 1) {
        accept();
    }
}

void CSetupDlg::OnBnClickedPingTest() {
    const QString address = m_ui->editIp->text().trimmed();
    if (!IsDottedIpv4(address)) {
        return;
    }
    m_s.IPaddress = address.toStdString();
    if (m_actions.startPing) {
        m_actions.startPing(address);
    }
}

// With no port in the list the text is empty, PortNumberOf gives 0 and the label is cleared.
void CSetupDlg::ShowComDevice() {
    const int number = PortNumberOf(m_ui->comboComPort->currentText());
    m_ui->labelComDevice->setText(
        number > 0 ? QString::fromStdString(ComDevicePath(m_portMap, number)) : QString());
}

void CSetupDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // no accidental connect or close
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace novu
