#include "ui/lcd/CPictureControlDlg.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>

#include "engine/CommandReport.h"
#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"
#include "engine/ServiceCommands.h"
#include "engine/SessionState.h"
#include "formats/FileRead.h"
#include "formats/PictureDataFile.h"
#include "ui/common/CValueRow.h"
#include "ui/common/CaptionPainter.h"
#include "ui/common/FramePlacement.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/ToolDialogs.h"
#include "ui_CPictureControlDlg.h"

namespace novu {

namespace {

// Low enough to open over the main window's grid, between its menu bar and
// status line; widened, narrow enough to open beside a main window at either
// edge of a 1280-pixel-wide screen.
constexpr QSize NarrowSize(165, 306);
constexpr QSize WideSize(562, 306);
constexpr int FirstAnswerMs = 300;
constexpr int AnswerPollMs = 200;
constexpr int LoadPauseMs = 300;

constexpr uint8_t CmdNormal = 0xB3, CmdStudio = 0xB4, CmdFirmwareDefault = 0x81,
                  CmdFactorySave = 0x82, CmdFactoryLoad = 0x83, CmdAutoCalibration = 0x80;

// The object names of the rows' widgets, in row order: "edit" + name,
// "btn" + name + "Minus" / "Plus".
constexpr std::array<const char*, PictureRowCount> RowNames{
    "UserBrightness",  "UserContrast",  "UserSharpness", "WbGainR",     "WbGainG",
    "WbGainB",         "WbOffsetR",     "WbOffsetG",     "WbOffsetB",   "RgbGainR",
    "RgbGainG",        "RgbGainB",      "RgbOffsetR",    "RgbOffsetG",  "RgbOffsetB",
    "VideoBrightness", "VideoContrast", "VideoColor",    "UserDimming", "LcdGamma"};

// Each caption stays inside the frame of its column (its right edge here).
struct Caption {
    PictureColumn column;
    QPoint at;
    int right;
};
constexpr std::array<Caption, 5> Captions{{{PictureColumn::UserMode, {36, 17}, 159},
                                           {PictureColumn::WhiteBalance, {168, 17}, 289},
                                           {PictureColumn::RgbData, {306, 17}, 417},
                                           {PictureColumn::VideoData, {426, 17}, 559},
                                           {PictureColumn::LcdData, {442, 176}, 559}}};

const QString FileFilters =
    QString::fromLatin1(PictureFileFilter) + QStringLiteral(";;All Files(*.*)");

std::u16string ToUtf16(const QString& text) {
    return text.toStdU16String();
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

CPictureControlDlg::CPictureControlDlg(const ToolContext& context, QWidget* parent)
    : CToolDialog(parent), m_ui(std::make_unique<Ui::CPictureControlDlg>()), m_s(context.state),
      m_engine(context.engine), m_presenter(context.presenter), m_group(new CValueRowGroup(this)),
      m_values(
          PictureRowCount,
          {.send =
               [this](std::size_t k, int value) {
                   // A value the engine does not send is not taken either.
                   const PictureRow& row = PictureRows[k];
                   return SendQuietValue(m_s, m_engine, m_s.*row.field, value, row.code);
               },
           .lineFree = [this] { return m_s.SequenceActive == 0 && m_engine.ArmedSequence() == 0; },
           .show = [this](std::size_t k) { m_rows[k]->ShowCurrent(); }},
          Timers(), NextStepTimer) {
    m_ui->setupUi(this);

    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        const PictureRow& row = PictureRows[k];
        CValueRow* valueRow =
            CValueRow::FromForm(this, QString::fromLatin1(RowNames[k]), row.range);
        Q_ASSERT(valueRow != nullptr);
        m_group->Add(valueRow);
        // The edit shows what the unit confirmed, or the operator's target
        // on its way to it, or "?".
        valueRow->SetShown([this, k] { return m_values.Text(k); });
        valueRow->SetApply([this, k](int value) { m_values.Ask(k, value); });
        valueRow->SetOutOfRange([this] { m_presenter.ShowMessage(MsgOutOfRange); });
        m_rows[k] = valueRow;
    }

    connect(m_ui->btnNormal, &QPushButton::clicked, this, [this] { Command(CmdNormal); });
    connect(m_ui->btnStudio, &QPushButton::clicked, this, [this] { Command(CmdStudio); });
    connect(m_ui->btnFirmwareDefault, &QPushButton::clicked, this,
            [this] { Command(CmdFirmwareDefault); });
    connect(m_ui->btnFactorySave, &QPushButton::clicked, this, [this] { Command(CmdFactorySave); });
    connect(m_ui->btnFactoryLoad, &QPushButton::clicked, this, [this] { Command(CmdFactoryLoad); });
    connect(m_ui->btnAutoCalibration, &QPushButton::clicked, this, [this] {
        // Locked until the picture is read back after the calibration; a
        // refused command must not lock it with nothing to unlock it.
        if (TakesCommands(m_s)) {
            Lock(true);
            m_engine.ProtocolFunc(CmdAutoCalibration);
        }
    });
    connect(m_ui->btnUserSave, &QPushButton::clicked, this, &CPictureControlDlg::SaveUserData);
    connect(m_ui->btnUserLoad, &QPushButton::clicked, this, &CPictureControlDlg::LoadUserData);
    connect(m_ui->btnExit, &QPushButton::clicked, this, &CPictureControlDlg::Exit);
    // EXIT only closes the window: neither a command nor a lost link holds it.
    KeepWithoutLink(m_ui->btnExit);

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }

    setFixedSize(NarrowSize);
    Refresh();
}

CPictureControlDlg::~CPictureControlDlg() = default;

void CPictureControlDlg::Command(uint8_t code) {
    m_engine.ProtocolFunc(code);
}

void CPictureControlDlg::Exit() {
    close();
}

void CPictureControlDlg::Widen() {
    m_wide = true;
    setFixedSize(WideSize);
    // It opened beside the main window for its narrow size.
    KeepOnScreen(this);
    Refresh();
}

void CPictureControlDlg::Narrow() {
    m_wide = false;
    setFixedSize(NarrowSize);
}

void CPictureControlDlg::UnitOutcome(int unit, bool answered) {
    if (unit == m_s.CurrentPDPID) {
        m_values.UnitOutcome(answered);
    }
}

void CPictureControlDlg::ShowZeros() {
    // A read that failed leaves nothing known: no zeros, no other unit's values.
    m_values.ForgetAll();
}

void CPictureControlDlg::Refresh() {
    StorePictureValues(m_s, {});
    Lock(true);
    m_values.ForgetAll();
    m_read = StartRead(m_engine, PictureRequestCode);
    if (m_read == 0) {
        // Refused: no answer is coming. The rows are the operator's again at
        // once, as after a wait that found none, their values not known.
        Timers().KillTimer(AnswerTimer);
        Lock(false);
        return;
    }
    // The request sequence sends RtyNum times, 400 ms apart: wait that long.
    m_pictureWait = PollBudget(m_s, AnswerPollMs, RequestPeriodMs);
    Timers().SetTimer(AnswerTimer, FirstAnswerMs);
}

void CPictureControlDlg::SetRowsEnabled(PictureColumn column, bool enabled) {
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        if (PictureRows[k].column == column) {
            m_rows[k]->SetEnabled(enabled);
        }
    }
}

void CPictureControlDlg::ForgetWallValues() {
    // The wait for the answer would unlock the rows when it gives up.
    Timers().KillTimer(AnswerTimer);
    m_values.ForgetAll();
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setText(QString::fromLatin1(NotKnownText));
    }
}

void CPictureControlDlg::Lock(bool disable) {
    const bool enable = !disable;
    for (PictureColumn column :
         {PictureColumn::UserMode, PictureColumn::WhiteBalance, PictureColumn::LcdData}) {
        SetRowsEnabled(column, enable);
    }
    for (QPushButton* button :
         {m_ui->btnNormal, m_ui->btnStudio, m_ui->btnUserSave, m_ui->btnUserLoad,
          m_ui->btnFactorySave, m_ui->btnFactoryLoad, m_ui->btnFirmwareDefault}) {
        button->setEnabled(enable);
    }
    // The RGB rows belong to the PC input, the video rows to VIDEO.
    const int id = m_s.CurrentPDPID;
    const int state = m_s.IsUnit(id) ? m_s.Displays[std::size_t(id)].State : -1;
    const bool rgb = enable && state == InputDvi2;
    const bool video = enable && state == InputVideo;
    SetRowsEnabled(PictureColumn::RgbData, rgb);
    m_ui->btnAutoCalibration->setEnabled(rgb);
    SetRowsEnabled(PictureColumn::VideoData, video);
}

void CPictureControlDlg::OnTimer(int id) {
    if (id == AnswerTimer) {
        OnAnswerTimer();
    } else if (id == LoadTimer) {
        OnLoadTimer();
    } else if (id == NextStepTimer) {
        m_values.OnTimer();
    }
}

void CPictureControlDlg::OnAnswerTimer() {
    Timers().KillTimer(AnswerTimer);
    if (IsPictureFrame(m_s.RxFrame)) {
        if (IsCompletePictureAnswer(m_s.RxFrame)) {
            const auto values = DecodePictureValues(m_s.RxFrame);
            StorePictureValues(m_s, values);
            // Every row shows what the unit said, also a number outside the
            // row's range (the steps then refuse to go from it).
            for (std::size_t k = 0; k < PictureRows.size(); ++k) {
                m_values.Confirm(k, values[k]);
            }
            m_s.StatusDecoded = 1;
            Lock(false);
        } else {
            // A wrong answer leaves the controls to the end of the command.
            ShowZeros();
        }
        return;
    }
    // Only while the request runs: once it has ended, an answer that is not
    // there now is not coming.
    if (m_pictureWait > 0 && ReadRuns(m_engine, m_read)) {
        --m_pictureWait;
        Timers().SetTimer(AnswerTimer, AnswerPollMs);
    } else {
        Lock(false);
    }
}

void CPictureControlDlg::SaveUserData() {
    QFileDialog dialog(this, QStringLiteral("Save"));
    dialog.setObjectName(QStringLiteral("fileDialogSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(FileFilters);
    dialog.setDefaultSuffix(QString::fromLatin1(PictureFileSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    SaveUserDataTo(dialog.selectedFiles().front());
}

bool CPictureControlDlg::SaveUserDataTo(const QString& path) {
    if (!m_values.AllKnown()) {
        // A "?" in the file would make it one that no load takes.
        m_presenter.ShowMessageBox(
            "Picture data not saved: the unit's values are not known (\"?\"). Read them first.");
        return false;
    }
    std::array<std::u16string, PictureRowCount> texts;
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        // What the edits show, as they show it: the file keeps the state the
        // operator saw, whatever the unit reported.
        texts[k] = ToUtf16(m_rows[k]->Edit()->text());
    }
    const std::vector<uint8_t> bytes = WritePictureDataFile(texts);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()) ||
        !file.commit()) {
        m_presenter.ShowMessageBox("Picture data not saved: " + file.errorString().toStdString());
        return false;
    }
    return true;
}

void CPictureControlDlg::LoadUserData() {
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("fileDialogLoad"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(FileFilters);
    dialog.setDefaultSuffix(QString::fromLatin1(PictureFileSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    LoadUserDataFrom(dialog.selectedFiles().front());
}

bool CPictureControlDlg::LoadUserDataFrom(const QString& path) {
    const std::string name = QFileInfo(path).fileName().toStdString();
    // Only a regular file is read, and never more than a little past the
    // largest file there is; a pipe or a device is refused before it is
    // opened, as the open could wait for ever.
    const FileRead file =
        ReadRegularFile(QFile::encodeName(path).toStdString(), MaxPictureFileSize);
    if (!file.Ok()) {
        m_presenter.ShowMessageBox(FileRefusalText(name, file) + " Nothing was sent.");
        return false;
    }
    const PictureFileRead read = ReadPictureDataFile(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()));
    if (!read.ok) {
        m_presenter.ShowMessageBox(name + ": " + read.error + " Nothing was sent.");
        return false;
    }
    // The edits show what goes to the unit, which is the file's own number
    // unless its byte or word cannot carry it.
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        m_rows[k]->Edit()->setText(QString::number(read.values[k]));
    }
    m_loaded = read.values;
    // The texts show for a moment before the values go to the unit.
    Timers().SetTimer(LoadTimer, LoadPauseMs);
    return true;
}

void CPictureControlDlg::OnLoadTimer() {
    Timers().KillTimer(LoadTimer);
    if (!TakesCommands(m_s)) {
        return; // refused like any command while another runs
    }
    Lock(true);
    StorePictureValues(m_s, m_loaded);
    m_engine.ProtocolFunc(UserDataLoadCode);
}

bool CPictureControlDlg::FilterKey(QKeyEvent* key) {
    const int code = key->key();
    const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::NoModifier && m_sequence < int(PictureServiceKeys.size()) &&
        code == Qt::Key_A + (PictureServiceKeys[std::size_t(m_sequence)] - 'A')) {
        if (++m_sequence == int(PictureServiceKeys.size())) {
            m_sequence = 0;
            Widen();
        }
        return true;
    }
    m_sequence = 0;
    if (code == Qt::Key_Escape) {
        Narrow();
        return true;
    }
    if (IsEnter(code)) {
        m_group->Enter();
        return true;
    }
    if (code == Qt::Key_X && mods == Qt::ControlModifier) {
        Exit();
        return true;
    }
    return false;
}

bool CPictureControlDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FilterKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return CToolDialog::eventFilter(watched, event);
}

std::vector<PaintedCaption> CPictureControlDlg::PaintedCaptions() const {
    std::vector<PaintedCaption> captions;
    for (const Caption& caption : Captions) {
        captions.push_back(
            {caption.at, QString::fromLatin1(PictureColumnCaption(caption.column)), caption.right});
    }
    return captions;
}

void CPictureControlDlg::paintEvent(QPaintEvent* event) {
    CToolDialog::paintEvent(event);
    QPainter painter(this);
    CaptionPainter(painter).Draw(PaintedCaptions());
}

} // namespace novu
