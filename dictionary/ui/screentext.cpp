/*
 * Converts dictionary text between code page 437 bytes and Qt strings through UTF-8, and rejects
 * typed input that has no bytes in that page.
 */
#include "dictionary/ui/screentext.h"

#include "runtime/codepage.h"

namespace vsk {

QString ScreenText(const std::string& bytes) {
  return QString::fromStdString(BytesToUtf8(bytes, CodePage::CP437));
}

bool TextBytes(const QString& text, std::string& bytes) {
  std::size_t bad = 0;
  return Utf8ToBytes(text.toStdString(), CodePage::CP437, bytes, bad);
}

QValidator::State CodePageValidator::validate(QString& input, int&) const {
  std::string bytes;
  return TextBytes(input, bytes) ? Acceptable : Invalid;
}

}  // namespace vsk
