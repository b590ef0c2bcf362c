// Feeds arbitrary bytes to the data entry points of one port and paints the
// result. The first byte picks the entry: rule text, tracked objects, typed
// records (the second byte picks the type) or text items built from the bytes.
#include "brisel/brisel.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPort = 7;

void FeedTextItems(const uint8_t* data, size_t size)
{
    // Every 12 bytes make one item: position, font size and colour from the
    // first 8, its text from the next 4 (not terminated in the data itself).
    std::vector<std::string> texts;
    std::vector<Brisel::TextItem> items;
    for (size_t off = 0; off + 12 <= size; off += 12) {
        texts.emplace_back(reinterpret_cast<const char*>(data + off + 8), 4);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const uint8_t* d = data + i * 12;
        Brisel::TextItem item{};
        item.text = (d[0] & 1) ? nullptr : texts[i].c_str();
        item.x = static_cast<int8_t>(d[1]) * 16;
        item.y = static_cast<int8_t>(d[2]) * 16;
        item.fontSize = static_cast<int8_t>(d[3]);
        item.red = static_cast<int8_t>(d[4]) * 3;
        item.green = d[5];
        item.blue = d[6];
        items.push_back(item);
    }
    Brisel::InputTextItems(kPort, items.data(), static_cast<int32_t>(items.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    Brisel::Init();
    Brisel::OpenPort(kPort);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t entry = data[0] & 3;
    const uint8_t pick = data[1];
    data += 2;
    size -= 2;
    const auto length = static_cast<int32_t>(size);
    switch (entry) {
    case 0: {
        // The text without a terminator: the length alone must bound it.
        std::vector<char> text(data, data + size);
        Brisel::InputRuleJson(kPort, text.data(), length, pick);
        break;
    }
    case 1: {
        std::vector<uint8_t> block(data, data + size);
        Brisel::InputTrackObjects(kPort, 0, block.data(), length, pick);
        break;
    }
    case 2: {
        static const int32_t kTypes[] = {7, 19, 21, 22};
        std::vector<uint8_t> block(data, data + size);
        Brisel::InputTypedData(kPort, kTypes[pick & 3], block.data(), length, pick);
        break;
    }
    default:
        FeedTextItems(data, size);
        break;
    }
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    Brisel::Paint(kPort, image, pick);
    return 0;
}
