// How the local API operations take a camera's answer: the decoding, the success test and the
// log line with its keys hidden (written with the log enabled). Any bytes, nested as deep as they
// like; nothing may crash, a decoded answer stays within the depth bound, and no key's value
// reaches the log line.

#include "camera/lapi_operation_support.h"
#include "core/json_values.h"
#include "fuzz_common.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// Whether a member named "Key" holds anything but the hiding mark in the log line's document.
bool keyShown(const LapiObject &value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "Key" ? it.value() != "(hidden)" : keyShown(it.value()))
                return true;
        }
    } else if (value.is_array()) {
        for (const LapiObject &element : value)
            if (keyShown(element))
                return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplicationSetUp();
    QLoggingCategory::setFilterRules(QStringLiteral("*=false\nlapi_operation_support.info=true"));
    qInstallMessageHandler(dropMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    LapiResponse response;
    response.statusCode = 200;
    response.headers.insert("content-type", "application/json; charset=UTF-8");
    response.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));

    LapiOperations::logAnswer(response, "fuzz");
    try {
        const LapiObject answer = LapiOperations::decoded(response, "fuzz");
        LapiOperations::succeeded(response, answer);
        const std::string line = LapiOperations::loggable(answer).toStdString();
        if (JsonValues::tooDeepAt(line))
            std::abort(); // a decoded answer is never deeper than the bound
        const LapiObject shown = LapiObject::parse(line);
        if (keyShown(shown))
            std::abort(); // the log line is JSON with every key hidden
    } catch (const JsonDecodingException &) {
    }
    return 0;
}
