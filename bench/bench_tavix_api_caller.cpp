// Camera agent client: reading an agent's server information body, and whole requests (connect,
// write, read until closed, split) against a small agent on loopback, one at a time and twenty at
// once.
//
//   build/tests/bench/bench_tavix_api_caller [--benchmark_repetitions=5]

#include "camera/tavix_api_caller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QByteArray infoBody =
    R"({"APIVersion":2,"Enabled":275,"ClientStatus":3,"AdminRightsHeld":true})";

void BM_ServerInfoFromBody(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerInfo::fromBody(infoBody));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerInfoFromBody);

// Answers every request at once with a fixed answer and ends the connection.
class Agent {
public:
    Agent() {
        _server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + infoBody);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
};

// Runs the event loop until count requests have finished.
void runRequests(TavixAPICaller &caller, int count) {
    int done = 0;
    auto one = [&]() -> QCoro::Task<> {
        co_await caller.getServerInfo();
        ++done;
    };
    for (int i = 0; i < count; ++i)
        one();
    while (done < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_GetServerInfo(benchmark::State &state) {
    Agent agent;
    TavixAPICaller caller(QStringLiteral("127.0.0.1"));
    caller.setPort(agent.port());
    const int parallel = int(state.range(0));
    for (auto _ : state)
        runRequests(caller, parallel);
    state.SetItemsProcessed(state.iterations() * parallel);
}
BENCHMARK(BM_GetServerInfo)->Arg(1)->Arg(20)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tavix_api_caller.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
