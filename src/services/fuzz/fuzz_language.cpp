// Language files: arbitrary bytes as "Lang_1.xml" beside the program, loaded
// the way the first translation after a language change loads them, then
// looked up by a few keys, one of them longer than a result buffer holds.
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "fuzzdirs.h"
#include "services/translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QString::fromStdString(FuzzFolder()) + QStringLiteral("/Lang_1.xml");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ResetTranslationsForTest();
    g_LanguageId = 1;
    static const std::wstring longKey(2000, L'k');
    for (const wchar_t* key : {L"Open", L"", L"\u00e9t\u00e9", longKey.c_str()}) {
        const wchar_t* text = Translate(key);
        if (text == nullptr || std::wcslen(text) > kTranslateMaxChars) {
            __builtin_trap();
        }
        TranslateQ(key);
    }
    return 0;
}
