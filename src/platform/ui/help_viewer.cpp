#include "platform/ui/help_viewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/placement.h"

namespace platform::ui {

namespace {

constexpr int kWidth = 760, kHeight = 560;

class HelpWindow : public QWidget {
 public:
  HelpWindow() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTextBrowser(this);
    // Links to the web go to the desktop; pages of the folder open here.
    pages_->setOpenLinks(false);
    connect(pages_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Follow(url); });
    connect(pages_, &QTextBrowser::sourceChanged, this, [this] { Retitle(); });
    layout->addWidget(pages_);
    resize(kWidth, kHeight);
  }

  void Open(const QUrl& page) {
    pages_->setSource(page);
    Retitle();
  }

  QTextBrowser* pages_ = nullptr;

 protected:
  // Closed over the dialog it belongs to, the keyboard goes back to that dialog: the window
  // manager need not pick it among the program's windows.
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
      owner->raise();
      owner->activateWindow();
    }
  }

 private:
  void Follow(const QUrl& url) {
    if (url.isLocalFile() || url.isRelative()) {
      const QUrl target = pages_->source().resolved(url);
      // Only pages beside the one shown (the help folder) open in the window.
      if (QFileInfo(target.toLocalFile()).absolutePath() == QFileInfo(pages_->source().toLocalFile()).absolutePath()) {
        pages_->setSource(target);
      }
      return;
    }
    if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
  }
  void Retitle() {
    const QString title = pages_->documentTitle().trimmed();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
  }
};

QPointer<HelpWindow>& Window() {
  static QPointer<HelpWindow> window;
  return window;
}

}  // namespace

BOOL ShowHelpPage(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  if (!file.isFile() || !file.isReadable()) return FALSE;
  // Help asked for in a modal dialog belongs to that dialog: above it, and taking clicks and keys
  // while the dialog holds the rest of the program (it closes with the dialog). Other help is a
  // window of its own.
  QWidget* modal = QApplication::activeModalWidget();
  const QWidget* asking = modal ? modal : QApplication::activeWindow();
  bool place = false;
  if (!Window()) {
    Window() = new HelpWindow;
    place = true;
  }
  HelpWindow* window = Window();
  if (window->parentWidget() != modal) {
    window->hide();
    window->setParent(modal, Qt::Window);
    place = true;
  }
  // It opens over the window the user asked for help in.
  if (place && asking && asking != window) PlaceOverOwner(window, asking);
  window->Open(QUrl::fromLocalFile(file.absoluteFilePath()));
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  return TRUE;
}

QWidget* HelpViewerWindow() { return Window(); }

}  // namespace platform::ui
