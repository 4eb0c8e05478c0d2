#include <QCoreApplication>

#include <cstdio>

// The simulated cloud service: OAuth and REST over HTTPS.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::fputs("nimbora-cloud-simulator: not built yet\n", stderr);
    return 1;
}
