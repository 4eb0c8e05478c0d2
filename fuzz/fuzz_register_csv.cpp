// The camera list of `nimbora-cli register --csv`: any bytes. Nothing may crash, and every row
// taken for registration must be one the reader promises (an IPv4 address given once, a group
// of the project, a name).

#include "cli/cli_register_csv.h"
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
    static const QList<CameraGroup> groups{{QStringLiteral("g1"), QStringLiteral("Entrance")},
                                           {QStringLiteral("g2"), QStringLiteral("g1")}};
    CliRegisterCsv::CsvRows rows;
    try {
        rows = CliRegisterCsv::rowsFrom(bytes, groups);
    } catch (const std::invalid_argument &) {
        return 0;
    }
    QSet<QString> addresses;
    for (const CliRegisterCsv::Job &job : rows.jobs) {
        if (!CliCameraAccess::isIpv4(job.ipAddress) || addresses.contains(job.ipAddress) ||
            !CliRegisterCsv::findGroup(groups, job.group) || job.name.isEmpty() || job.line < 2)
            std::abort();
        addresses.insert(job.ipAddress);
    }
    if (rows.jobs.size() + rows.bad.size() > bytes.count('\n') + 1)
        std::abort();
    return 0;
}
