// Registration-file container: encryption and decryption of a typical 2 KB registration file and of
// a 1 MB text, and the key table decoding done at its first use.
//
//   build/tests/bench/bench_aes_encryption [--benchmark_repetitions=5]

#include "registration_file/aes_encryption.h"
#include "registration_file/key_table_default.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Words of a registration file's vocabulary in a fixed pseudo-random order: text that compresses
// about as well as real settings do.
QString text(qsizetype size) {
    static const QStringList words{"device", "serial_num", "admin", "pass", "user",   "server",
                                   "port",   "443",        "cloud", "東京", "camera", "group",
                                   "true",   "false",      "0",     "1",    "ntp",    "region"};
    QRandomGenerator generator(42);
    QString result;
    while (result.size() < size) {
        result += words.at(generator.bounded(int(words.size())));
        result += QChar(u" ,:"[generator.bounded(3)]);
        result += QString::number(generator.bounded(100000), 16);
    }
    result.truncate(size);
    return result;
}

QString registrationFile() {
    QString content =
        QStringLiteral("{\"device\":{\"admin_pass\":\"Adm1n-pass\",\"serial_num\":"
                       "\"NB2026121500042\",\"user\":\"installer\",\"pass\":\"s3cret\"},"
                       "\"settings\":\"");
    content += text(2048 - content.size() - 2);
    content += QStringLiteral("\"}");
    return content;
}

void loadTable() {
    if (!AESEncryption::isLoaded())
        AESEncryption::load(QString::fromLatin1(kDefaultKeyTable));
}

void BM_Encrypt(benchmark::State &state, QString plain) {
    loadTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(AESEncryption::encryptNow(plain));
    state.SetBytesProcessed(state.iterations() * plain.toUtf8().size());
}

void BM_Decrypt(benchmark::State &state, QString plain) {
    loadTable();
    const QString container = AESEncryption::encryptNow(plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(AESEncryption::decryptNow(container));
    state.SetBytesProcessed(state.iterations() * plain.toUtf8().size());
}

void BM_InitKeyTable(benchmark::State &state) {
    const QString table = QString::fromLatin1(kDefaultKeyTable);
    for (auto _ : state) {
        AESEncryption::unload();
        AESEncryption::load(table);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Encrypt, registration_file_2KB, registrationFile());
BENCHMARK_CAPTURE(BM_Decrypt, registration_file_2KB, registrationFile());
BENCHMARK_CAPTURE(BM_Encrypt, text_1MB, text(1024 * 1024))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, text_1MB, text(1024 * 1024))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitKeyTable);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The cipher logs lengths at INFO on every call; measured without the log.
    QLoggingCategory::setFilterRules(QStringLiteral("aes_encryption=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
