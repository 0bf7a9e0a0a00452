#include "ui/layout_check.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/painted_text.h"
#include "platform/ui/wnd.h"

namespace ui_test {
namespace {

// Pixels a text may pass its room by before it counts as cut: the anti-aliased edge of a glyph.
constexpr int kSlack = 1;

CWnd* OwnerOf(QWidget* w) {
  auto* host = dynamic_cast<platform::ui::WndHostBase*>(w);
  return host ? host->owner() : nullptr;
}

std::string Shortened(const QString& text) {
  QString t = text.simplified();
  if (t.size() > 32) t = t.left(29) + "...";
  return t.toStdString();
}

std::string WindowText(QWidget* w) {
  CWnd* owner = OwnerOf(w);
  if (!owner) return std::string();
  CString text;
  owner->GetWindowText(text);
  return static_cast<LPCTSTR>(text);
}

// "control 1011 "Select All"" or, for a control without an id, its kind and place.
std::string Describe(QWidget* w) {
  CWnd* owner = OwnerOf(w);
  std::ostringstream out;
  const int id = owner ? owner->GetDlgCtrlID() : 0;
  if (id != 0 && id != -1) {
    out << "control " << id;
  } else {
    const QRect g = w->geometry();
    out << "control " << id << " (" << w->metaObject()->className() << " at " << g.x() << "," << g.y() << ")";
  }
  out << " \"" << Shortened(QString::fromStdString(WindowText(w))) << "\"";
  return out.str();
}

std::string Box(const QRect& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

// The text a button shows: '&' marks the hot key, "&&" is one '&'.
QString WithoutMnemonic(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The dialog base's decoration pictures (toolkit/my_dialog.h): a corner and a strip along the
// left edge, drawn under the controls and cut by the window's edge by design.
constexpr int kDecorationId = 5001;

// The hosted controls directly inside `parent` that a person sees.
std::vector<QWidget*> VisibleControls(QWidget* parent) {
  std::vector<QWidget*> controls;
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || !OwnerOf(w) || !w->isVisibleTo(parent)) continue;
    if (w->width() <= 0 || w->height() <= 0) continue;
    if (qobject_cast<QLabel*>(w) && OwnerOf(w)->GetDlgCtrlID() == kDecorationId) continue;
    controls.push_back(w);
  }
  return controls;
}

// A control with nothing to read or press that frames others or lies under them: a group box,
// an empty static, a picture (a page's background).
bool IsFrame(QWidget* w) {
  if (qobject_cast<QGroupBox*>(w)) return true;
  auto* label = qobject_cast<QLabel*>(w);
  return label && label->text().isEmpty();
}

// Whether `frame` frames `other`: holds it, or carries it as its title across its top edge.
bool Frames(QWidget* frame, QWidget* other) {
  if (!IsFrame(frame)) return false;
  const QRect g = other->geometry();
  return frame->geometry().adjusted(0, -g.height(), 0, 0).contains(g);
}

bool Intended(const std::vector<IntendedOverlap>& intended, int a, int b) {
  return std::any_of(intended.begin(), intended.end(), [a, b](const IntendedOverlap& i) {
    return (i.first == a && i.second == b) || (i.first == b && i.second == a);
  });
}

int Id(QWidget* w) {
  CWnd* owner = OwnerOf(w);
  return owner ? owner->GetDlgCtrlID() : 0;
}

// The part of a picture that shows something: neither transparent nor of the plain ground its
// top right corner shows (a check box's picture is wider than its box).
QRect DrawnPart(const QImage& picture) {
  if (picture.isNull()) return QRect();
  const QRgb ground = picture.pixel(picture.width() - 1, 0);
  QRect drawn;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qAlpha(p) != 0 && p != ground) drawn |= QRect(x, y, 1, 1);
    }
  }
  return drawn;
}

// Why the text of `w` does not fit (empty: it fits or `w` shows none).
std::string TextFault(QWidget* w) {
  const QFontMetrics fm(w->font());
  std::ostringstream out;
  auto tooWide = [&](const QString& text, int room) {
    const int needed = fm.horizontalAdvance(text);
    if (needed <= room + kSlack) return false;
    out << "text needs " << needed << " px, has " << room;
    return true;
  };
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    const QString title = WithoutMnemonic(group->title());
    if (!title.isEmpty()) tooWide(title, w->width() - 8);
    return out.str();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    const QString text = WithoutMnemonic(button->text());
    if (auto* bitmaps = dynamic_cast<CBitmapButton*>(OwnerOf(w)); bitmaps && bitmaps->m_bitmap.IsCreated()) {
      // The caption is in the picture; what it leaves transparent may be cut.
      const QRect drawn = DrawnPart(bitmaps->m_bitmap.Image());
      if (drawn.right() >= w->width() || drawn.bottom() >= w->height()) {
        out << "picture drawn over " << drawn.right() + 1 << "x" << drawn.bottom() + 1 << " is cut to " << w->width()
            << "x" << w->height();
      }
      return out.str();
    }
    if (text.isEmpty()) return std::string();
    if (auto* owner = dynamic_cast<CButton*>(OwnerOf(w)); owner && owner->GetButtonStyle() == BS_OWNERDRAW) {
      return std::string();  // drawn by its owner: its painted text is checked
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
      const int box = w->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                      w->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                              nullptr, w);
      tooWide(text, w->width() - box);
    } else {
      tooWide(text, w->width() - 6);
    }
    return out.str();
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return std::string();
    const QRect room = label->contentsRect();
    int flags = static_cast<int>(label->alignment());
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
    if (needed.width() > room.width() + kSlack || needed.height() > room.height() + fm.descent()) {
      out << "text needs " << needed.width() << "x" << needed.height() << " px, has " << room.width() << "x"
          << room.height();
    }
    return out.str();
  }
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // A read-only field without a frame is a label; what a user types may scroll.
    if (!line->isReadOnly() || line->hasFrame() || line->text().isEmpty()) return std::string();
    if (!tooWide(line->text(), w->width() - 4) && fm.height() > w->height() + fm.descent()) {
      out << "text needs " << fm.height() << " px of height, has " << w->height();
    }
    return out.str();
  }
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    if (!multi->isReadOnly() || multi->frameShape() != QFrame::NoFrame) return std::string();
    const QString text = multi->toPlainText();
    if (text.trimmed().isEmpty()) return std::string();
    const int margin = static_cast<int>(multi->document()->documentMargin());
    const QRect room = multi->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
    if (needed.height() > room.height() + fm.descent()) {
      out << "text needs " << needed.height() << " px of height, has " << room.height();
    }
    return out.str();
  }
  return std::string();
}

void CheckControls(QWidget* parent, const std::string& where, const std::vector<IntendedOverlap>& intended,
                   std::vector<std::string>& faults) {
  const std::vector<QWidget*> controls = VisibleControls(parent);
  const QRect inside = parent->rect();
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* a = controls[i];
    const QRect ga = a->geometry();
    if (!inside.contains(ga)) {
      faults.push_back(where + Describe(a) + " at " + Box(ga) + " reaches past its window's edge (" + Box(inside) + ")");
    }
    if (const std::string text = TextFault(a); !text.empty()) faults.push_back(where + Describe(a) + ": " + text);
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* b = controls[j];
      const QRect gb = b->geometry();
      if (!ga.intersects(gb)) continue;
      if (Frames(a, b) || Frames(b, a)) continue;
      if (Intended(intended, Id(a), Id(b))) continue;
      faults.push_back(where + Describe(a) + " and " + Describe(b) + " overlap at " + Box(ga.intersected(gb)));
    }
    CheckControls(a, where + Describe(a) + " > ", intended, faults);
  }
}

bool IsWithin(QWidget* w, QWidget* ancestor) {
  for (; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

void CheckPaintedTexts(QWidget* window, const std::string& name, std::vector<std::string>& faults) {
  std::vector<platform::ui::PaintedText> painted;
  platform::ui::SetPaintedTextObserver([&painted](const platform::ui::PaintedText& t) { painted.push_back(t); });
  window->repaint();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isVisible() && OwnerOf(w)) w->repaint();
  }
  platform::ui::SetPaintedTextObserver(nullptr);
  std::set<std::pair<QWidget*, QString>> seen;
  for (const platform::ui::PaintedText& t : painted) {
    if (!IsWithin(t.window, window) || !t.window->isVisible() || !seen.insert({t.window, t.text}).second) continue;
    const std::string where = name + ": " + (t.window == window ? std::string() : Describe(t.window) + " > ") +
                              "painted text \"" + Shortened(t.text) + "\" at " + Box(t.ink);
    const QRect ink = t.ink.adjusted(kSlack, kSlack, -kSlack, -kSlack);
    if (!t.window->rect().contains(ink)) {
      faults.push_back(where + " is cut by its window's edge (" + Box(t.window->rect()) + ")");
      continue;
    }
    if (t.clip && !t.clip->contains(ink)) {
      faults.push_back(where + " is cut to " + Box(*t.clip));
      continue;
    }
    for (QWidget* control : VisibleControls(t.window)) {
      if (control->geometry().intersects(ink)) {
        faults.push_back(where + " lies under " + Describe(control));
        break;
      }
    }
  }
}

}  // namespace

std::vector<std::string> LayoutFaults(QWidget* window, const std::string& name,
                                      const std::vector<IntendedOverlap>& intended) {
  std::vector<std::string> faults;
  CheckControls(window, name + ": ", intended, faults);
  if (window->isVisible()) CheckPaintedTexts(window, name, faults);
  return faults;
}

std::string JoinFaults(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& fault : faults) out += fault + "\n";
  return out;
}

}  // namespace ui_test
