// Answer handling of the WS-Discovery prober, in datagrams per second: parsing alone, and through
// real sockets on loopback (many cameras answering one prober). Nothing leaves loopback.
#include "discovery/device_discoverer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Builds one ProbeMatches envelope. The number goes only into the name and serial scopes, so
// answer(7) holds Camera-7 and SIM7; message ids, endpoint address and XAddrs are the same for
// every camera. What else tells cameras apart is the sender address that goes with the datagram.
QByteArray answer(int camera) {
    const QByteArray n = QByteArray::number(camera);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><SOAP-ENV:Header>"
           "<wsa:MessageID>urn:uuid:5f0b1c2e-8d7a-4a51-9a2b-1c3d4e5f6a7b</wsa:MessageID>"
           "<wsa:RelatesTo>urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e</wsa:RelatesTo>"
           "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
           "</SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
           "<wsa:EndpointReference><wsa:Address>urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427"
           "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types>"
           "<d:Scopes>onvif://www.onvif.org/type/video_encoder "
           "onvif://www.onvif.org/Profile/Streaming onvif://www.onvif.org/name/Camera-" +
           n +
           " onvif://www.onvif.org/hardware/NC-200 "
           "onvif://www.onvif.org/location/country/japan "
           "onvif://www.onvif.org/serial/SIM" +
           n +
           "</d:Scopes><d:XAddrs>http://10.20.0.10/onvif/device_service</d:XAddrs>"
           "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>"
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Each answer from a new camera: parsed and appended.
void BM_AnswerFromNewCamera(benchmark::State &state) {
    constexpr int cameras = 1000;
    std::vector<QByteArray> answers;
    QStringList addresses;
    for (int i = 0; i < cameras; ++i) {
        answers.push_back(answer(i));
        addresses << QHostAddress(quint32(0x0A140000 + i)).toString();
    }
    auto discoverer = std::make_unique<DeviceDiscoverer>();
    int i = 0;
    for (auto _ : state) {
        // Once all 1000 addresses are used, an empty discoverer takes over, so that each address
        // is new again and the index stays inside the vectors. The swap, with the old object's
        // destruction, is kept out of the timing.
        if (i == cameras) {
            state.PauseTiming();
            discoverer = std::make_unique<DeviceDiscoverer>();
            i = 0;
            state.ResumeTiming();
        }
        discoverer->_addDiscoveredDevice(addresses[i], answers[size_t(i)]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * answers.front().size());
}
BENCHMARK(BM_AnswerFromNewCamera);

// The second answer of a camera (the other probe's): parsed and dropped.
void BM_AnswerFromKnownCamera(benchmark::State &state) {
    DeviceDiscoverer discoverer;
    const QString address = QStringLiteral("10.20.0.10");
    const QByteArray data = answer(1);
    // This untimed call makes the address known, so the loop measures only repeated answers.
    discoverer._addDiscoveredDevice(address, data);
    for (auto _ : state)
        discoverer._addDiscoveredDevice(address, data);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnswerFromKnownCamera);

// Cameras on their own loopback addresses answer a prober at once, twice each (both probes):
// received from the socket, parsed, deduplicated. Items are datagrams.
void BM_AnswersOverLoopback(benchmark::State &state) {
    const int cameras = int(state.range(0));
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    for (int i = 0; i < cameras; ++i) {
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(QHostAddress(quint32(0x7F220100 + i)), 0)) {
            state.SkipWithError("cannot bind a loopback sender");
            return;
        }
        senders.push_back(std::move(socket));
    }
    std::vector<QByteArray> answers;
    for (int i = 0; i < cameras; ++i)
        answers.push_back(answer(i));
    const QHostAddress prober(QStringLiteral("127.34.0.1"));
    qint64 lost = 0;
    for (auto _ : state) {
        // A new discoverer per iteration starts with no devices, so the first round brings new
        // cameras again; its set-up is part of the measured time.
        DeviceDiscoverer discoverer;
        discoverer.setAddresses({prober});
        discoverer.setDestination(QHostAddress(QStringLiteral("127.34.0.254")), 9);
        // Must equal the port that the senders write to below.
        discoverer.setLocalPort(37071);
        // The discoverer is a parameter, not a capture: the temporary lambda is gone after this
        // statement, while the coroutine frame keeps its parameters. The task is not awaited; it
        // continues from the event loop below.
        [](DeviceDiscoverer &d) -> QCoro::Task<> { co_await d.execute(); }(discoverer);
        // Every camera answers once before any answers twice. No events are processed between the
        // writes, so 500 cameras queue up to 1000 datagrams at the prober, and UDP drops what the
        // receive buffer cannot hold.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < cameras; ++i)
                senders[size_t(i)]->writeDatagram(answers[size_t(i)], prober, 37071);
        // A camera whose two answers are both dropped never appears, so the wait needs a limit.
        QDeadlineTimer deadline(5000);
        while (discoverer.devices().size() < cameras && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Let the second round drain as well.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        lost += cameras - discoverer.devices().size();
    }
    state.SetItemsProcessed(state.iterations() * cameras * 2);
    // A sum over all iterations, not an average: 2 cameras missing in each of 3 iterations show as
    // 6.
    state.counters["lost_cameras"] = double(lost);
}
BENCHMARK(BM_AnswersOverLoopback)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
