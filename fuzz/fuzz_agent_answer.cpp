// What a camera's cloud agent sends back: the answer split at its first blank line, and the
// ServerInfo read from the body. Any bytes; nothing may crash, and the values must keep their
// promises.

#include "camera/tavix_api_caller.h"
#include "core/commons.h"
#include "fuzz_common.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplicationSetUp();
    return 0;
}

namespace {
void checkServerInfo(const QByteArray &body) {
    try {
        const ServerInfo info = ServerInfo::fromBody(body);
        if (info.enabled > ServerInfo::maxEnabledSeconds ||
            info.enabled < -ServerInfo::maxEnabledSeconds)
            std::abort();
    } catch (const TavixAPIException &) {
        // A body that is not UTF-8.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<QByteArray> body = TavixAPICaller::answerBody(bytes);
    if (body) {
        // The body is what follows the first blank line, unchanged.
        if (!bytes.endsWith(*body) || body->size() + 4 > bytes.size())
            std::abort();
        if (bytes.left(bytes.size() - body->size()).indexOf("\r\n\r\n") !=
            bytes.size() - body->size() - 4)
            std::abort();
        checkServerInfo(*body);
    } else if (bytes.contains("\r\n\r\n")) {
        std::abort();
    }
    checkServerInfo(bytes);
    return 0;
}
