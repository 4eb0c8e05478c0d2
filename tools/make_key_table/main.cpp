#include <QCoreApplication>

#include <cstdio>

// Generates the registration-file key table and its encrypted table text.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::fputs("make_key_table: not built yet\n", stderr);
    return 1;
}
