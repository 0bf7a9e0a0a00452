/*
 * Measures and cuts UTF-8 passwords by whole characters, and wraps the few edit operations the
 * password dialogs need so that a null edit is tolerated.
 */
#include "pages_ui/password_fields.h"

#include <QLineEdit>

#include "pages/backup_password_manager.h"
#include "pages/secret_text.h"
#include "platform/resources/control_styles.h"
#include "platform/ui/wnd.h"

namespace pages {

namespace {

// The stored form holds at most 39 bytes of a password.
constexpr std::size_t kMaxPasswordBytes = 39;

// UTF-8 continuation bytes look like 10xxxxxx: in C3 A9 (é) only A9 matches, so the pair counts as
// one character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

int PasswordCharacters(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if (!IsContinuation(c)) ++n;
  return n;
}

bool FitPasswordLength(std::string& text) {
  std::size_t end = 0;
  int characters = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && IsContinuation(static_cast<unsigned char>(text[next]))) ++next;
    // Tested before `end` moves, so a character that would break either limit is left out whole:
    // of 20 two-byte characters 19 stay (38 bytes), as the next would reach 40.
    if (characters == kMaxPasswordLength || next > kMaxPasswordBytes) break;
    ++characters;
    end = next;
  }
  if (end == text.size()) return false;
  std::string rest = text.substr(end);
  text.resize(end);
  explicit_bzero(rest.data(), rest.size());
  return true;
}

void SetEditMasked(CWnd* edit, bool masked) {
  if (!edit) return;
  // The style bit and the widget's echo mode are changed together; IsEditMasked looks at the echo
  // mode alone.
  edit->ModifyStyle(masked ? 0u : DWORD{ES_PASSWORD}, masked ? DWORD{ES_PASSWORD} : 0u);
  if (auto* line = qobject_cast<QLineEdit*>(edit->GetWidget())) {
    line->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    line->setDragEnabled(false);
  }
}

bool IsEditMasked(CWnd* edit) {
  auto* line = edit ? qobject_cast<QLineEdit*>(edit->GetWidget()) : nullptr;
  return line && line->echoMode() == QLineEdit::Password;
}

MyCString EditText(CWnd* edit) {
  MyCString text;
  if (edit) edit->GetWindowText(text);
  return text;
}

void EmptyEdit(CWnd* edit) {
  if (!edit || !edit->GetSafeHwnd()) return;
  edit->SetWindowText("");
}

}  // namespace pages
