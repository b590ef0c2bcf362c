// Feeds arbitrary bytes to the skin-value parsers and to the reader of the
// messages that another start of the program sends.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/sfinstancechannel.h"
#include "ui/sfskin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const std::string text(bytes.constData(), bytes.size());  // stops at the first zero for C strings
  SFParseColor(text.c_str());
  SFParseRect(text.c_str());
  SFParseSize(text.c_str());
  SFParseSize(QString::fromUtf8(bytes));

  QByteArray path;
  if (SFParseInstanceMessage(bytes, &path) == SFInstanceMessage::Taken) {
    // A taken path (empty: a start without a file) is in bounds, has no zero
    // byte and frames back to the input.
    if (path.size() > kSFInstanceMaxPathBytes || path.contains('\0')) __builtin_trap();
    if (SFFrameInstanceMessage(path) != bytes) __builtin_trap();
  }
  return 0;
}
