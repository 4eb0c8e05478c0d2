// The address list of `nimbora-cli network set --csv`: any bytes. Nothing may crash, and every row
// taken must be one the reader promises (a camera's IPv4 address given once, on a line of its
// own after the header; DHCP without a fixed address, or a fixed address with its netmask and
// gateway).

#include "cli/cli_network_csv.h"
#include "fuzz_common.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplicationSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CliNetworkCsv::Rows rows;
    try {
        rows = CliNetworkCsv::rowsFrom(bytes);
    } catch (const std::invalid_argument &) {
        return 0;
    }
    if (rows.rows.size() != rows.lines.size())
        std::abort();
    QSet<QString> addresses;
    for (qsizetype i = 0; i < rows.rows.size(); ++i) {
        const NetworkBatch::Row &row = rows.rows.at(i);
        const bool fixed =
            !row.address.isEmpty() && !row.netmask.isEmpty() && !row.gateway.isEmpty();
        const bool none = row.address.isEmpty() && row.netmask.isEmpty() && row.gateway.isEmpty();
        if (!CliCameraAccess::isIpv4(row.ipAddress) || addresses.contains(row.ipAddress) ||
            rows.lines.at(i) < 2 || (row.dhcp ? !none : !fixed))
            std::abort();
        addresses.insert(row.ipAddress);
    }
    if (rows.rows.size() + rows.bad.size() > bytes.count('\n') + 1)
        std::abort();
    return 0;
}
