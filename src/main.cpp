#include "http/startup.hpp"

int main(int argc, char** argv) {
    return orvi::http::run(argc, argv);
}
