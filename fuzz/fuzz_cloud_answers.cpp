// What the cloud service sends back: the paged lists of projects, groups and cameras, the token
// answer, the authenticated user and the registration answer. Any text; only CloudTypeError may
// leave a reading, and the values must keep their promises.

#include "cloud/cloud_answers.h"
#include "core/http_body.h"
#include "fuzz_common.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplicationSetUp();
    return 0;
}

namespace {
void reading(const std::function<void()> &read) {
    try {
        read();
    } catch (const CloudTypeError &) {
        // A JSON value of a wrong type: told to the caller as such.
    }
}

void readAll(const QString &text, qsizetype size) {
    reading([&] {
        if (CloudAnswers::projects(text).size() > size)
            std::abort();
    });
    reading([&] {
        if (CloudAnswers::cameraGroups(text).size() > size)
            std::abort();
    });
    reading([&] {
        if (CloudAnswers::cameras(text).size() > size)
            std::abort();
    });
    reading([&] {
        if (const auto token = CloudAnswers::token(text, "fuzz")) {
            if (token->expiresIn < 0 || token->expiresIn > CloudAnswers::maxExpiresIn)
                std::abort();
        }
    });
    reading([&] { CloudAnswers::userEmail(text); });
    reading([&] { CloudAnswers::connectionInfo(text); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readAll(decodedByCharset(bytes, "application/json; charset=utf-8"), bytes.size());
    readAll(decodedByCharset(bytes, "application/json"), bytes.size());
    return 0;
}
