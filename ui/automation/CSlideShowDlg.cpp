/*
 * Joins the slide show's widgets to a SlideShow object that holds the slides' rules. Button slots
 * pass the operator's input to m_show, and m_show calls back through the ISlideShowView overrides
 * to redraw the list, move the selection or set the duration boxes. Timer ticks and closing go to
 * the same object. Save and load run only while the session is connected, and each asks
 * m_chooseFile for a path first.
 */
#include "ui/automation/CSlideShowDlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QSaveFile>
#include <QSignalBlocker>

#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"
#include "formats/FileRead.h"
#include "formats/SlideData.h"
#include "ui/common/MessagePresenter.h"
#include "ui_CSlideShowDlg.h"

namespace novu {

namespace {

const QStringList SlideFileFilters{QStringLiteral("SlideData Files(*.ssd)"),
                                   QStringLiteral("All Files(*.*)")};
const QString SlideFileSuffix = QStringLiteral("ssd");

// Qt dialogs use Return and Enter for the default button and Escape to reject, so these must not
// get through. Modifiers are not looked at: X counts with Ctrl or Alt as well.
bool IsSwallowedKey(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_X:
        return true;
    default:
        return false;
    }
}

} // namespace

// m_show receives this dialog as its view before setupUi has created any widget, so the view
// callbacks can be used only once the first line of the body has run.
CSlideShowDlg::CSlideShowDlg(const ToolContext& context, SlideStore& store, QWidget* parent)
    : CToolDialog(parent), m_ui(std::make_unique<Ui::CSlideShowDlg>()), m_ctx(context),
      m_show(context.state, store, Timers(), context.mainTimers, context.console, *this) {
    m_ui->setupUi(this);
    setFixedSize(size());

    m_ui->spinMinutes->setValue(m_ctx.state.SlideMinutes);
    m_ui->spinSeconds->setValue(m_ctx.state.SlideSeconds);
    // A dialog opened again lists the slides the store kept.
    ShowList(-1);
    Lock(false);

    connect(m_ui->btnAdd, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedAdd);
    connect(m_ui->btnRemove, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedRemove);
    connect(m_ui->btnRemoveAll, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedRemoveAll);
    connect(m_ui->btnStart, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedStart);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedStop);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedSave);
    connect(m_ui->btnLoad, &QPushButton::clicked, this, &CSlideShowDlg::OnBnClickedLoad);
    // Only the operator's own changes arrive here, because ShowList and SelectRow block the list's
    // signals. Qt reports -1 when no row is current.
    connect(m_ui->listSlides, &QListWidget::currentRowChanged, this,
            [this](int row) { m_show.Select(row); });

    // A Qt event filter sees only the events of the object it is installed on, so each child needs
    // it too. A widget created after this loop would not be covered.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
CSlideShowDlg::~CSlideShowDlg() = default;

void CSlideShowDlg::Lock(bool lock) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_ui->spinMinutes, m_ui->spinSeconds, m_ui->btnAdd, m_ui->listSlides, m_ui->btnRemove,
             m_ui->btnRemoveAll, m_ui->chkRepeat, m_ui->btnStart, m_ui->btnSave, m_ui->btnLoad}) {
        control->setEnabled(!lock);
    }
    // Needs both conditions: Lock(true) during a show enables Stop, while Lock(true) without one,
    // or Lock(false), turns it off.
    m_ui->btnStop->setEnabled(lock && m_ctx.state.SlideShowRunning == 1);
}

void CSlideShowDlg::OnMainTimer(int id) {
    if (id == TimerId::Grid) {
        m_show.RemoveAll();
    }
}

void CSlideShowDlg::OnTimer(int id) {
    m_show.OnTimer(id);
}

void CSlideShowDlg::closeEvent(QCloseEvent* event) {
    // Ends a show that plays, while the dialog's timers still exist.
    m_show.Close();
    CToolDialog::closeEvent(event);
}

bool CSlideShowDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Accepting ShortcutOverride keeps a shortcut from firing; Qt then sends the key as an
    // ordinary KeyPress, which has to be swallowed as well.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
        IsSwallowedKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return CToolDialog::eventFilter(watched, event);
}

void CSlideShowDlg::OnBnClickedAdd() {
    m_show.Add(m_ui->spinMinutes->value(), m_ui->spinSeconds->value());
}

void CSlideShowDlg::OnBnClickedRemove() {
    // A list can have a current row with nothing selected, so the selection decides and -1 stands
    // for none.
    const bool selected = !m_ui->listSlides->selectedItems().isEmpty();
    m_show.Remove(selected ? m_ui->listSlides->currentRow() : -1);
}

void CSlideShowDlg::OnBnClickedRemoveAll() {
    m_show.RemoveAll();
}

void CSlideShowDlg::OnBnClickedStart() {
    m_show.Start();
}

void CSlideShowDlg::OnBnClickedStop() {
    m_show.Stop();
}

void CSlideShowDlg::OnBnClickedSave() {
    if (m_ctx.state.Connected != 1) {
        return;
    }
    const QString path = m_chooseFile(this, true);
    if (path.isEmpty()) {
        return;
    }
    const std::vector<uint8_t> bytes = SaveSlideShow(m_show);
    // Written aside and renamed into place: a failed save leaves the old file.
    QSaveFile file(path);
    // Each step runs only if the one before it succeeded. If 60 of 100 bytes are written, commit
    // is skipped and QSaveFile discards its temporary file.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(bytes.data()),
                                    qint64(bytes.size())) == qint64(bytes.size()) &&
                         file.commit();
    if (!written) {
        m_ctx.presenter.ShowMessageBox("Cannot write " + path.toStdString() + ": " +
                                       file.errorString().toStdString());
    }
}

void CSlideShowDlg::OnBnClickedLoad() {
    if (m_ctx.state.Connected != 1) {
        return;
    }
    const QString path = m_chooseFile(this, false);
    if (path.isEmpty()) {
        return;
    }
    // Only a regular file within the size limit is read; a pipe or a device
    // is refused before it is opened, as the open could wait for ever.
    const FileRead read = ReadRegularFile(QFile::encodeName(path).toStdString(), MaxSlideFileBytes);
    if (!read.Ok()) {
        m_ctx.presenter.ShowMessageBox(FileRefusalText(path.toStdString(), read) +
                                       " Nothing was loaded.");
        return;
    }
    LoadSlideShow(m_show, reinterpret_cast<const uint8_t*>(read.bytes.data()), read.bytes.size());
}

QString CSlideShowDlg::ChooseSlideFile(QWidget* parent, bool save) {
    QFileDialog dialog(parent);
    dialog.setNameFilters(SlideFileFilters);
    // A name typed without an extension gets this one: "wall" becomes "wall.ssd".
    dialog.setDefaultSuffix(SlideFileSuffix);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setWindowTitle(QStringLiteral("Save Slide Data"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setWindowTitle(QStringLiteral("Load Slide Data"));
    }
    // Cancelling yields an empty path, which both callers take as nothing to do.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void CSlideShowDlg::ShowList(int selected) {
    // Without the block, clearing and refilling would call Select in the middle of the rebuild.
    // The blocker inside SelectRow restores the blocked state it found, so the list stays quiet
    // until this method returns.
    const QSignalBlocker quiet(m_ui->listSlides);
    m_ui->listSlides->clear();
    for (const std::string& line : m_show.Lines()) {
        m_ui->listSlides->addItem(QString::fromStdString(line));
    }
    SelectRow(selected);
}

void CSlideShowDlg::SelectRow(int row) {
    // Like the list's own selection by the program: no selection change is
    // reported, so the grid is not redrawn from it.
    const QSignalBlocker quiet(m_ui->listSlides);
    // With three slides, rows 0 to 2 are selected and scrolled into view; -1 or 3 clears the
    // selection instead.
    if (row >= 0 && row < m_ui->listSlides->count()) {
        m_ui->listSlides->setCurrentRow(row);
        m_ui->listSlides->scrollToItem(m_ui->listSlides->item(row));
    } else {
        m_ui->listSlides->setCurrentRow(-1);
        m_ui->listSlides->clearSelection();
    }
}

void CSlideShowDlg::ShowDuration(int minutes, int seconds) {
    m_ui->spinMinutes->setValue(minutes);
    m_ui->spinSeconds->setValue(seconds);
}

bool CSlideShowDlg::RepeatChecked() {
    return m_ui->chkRepeat->isChecked();
}

void CSlideShowDlg::Play() {
    m_ctx.commands.Play();
}

} // namespace novu
