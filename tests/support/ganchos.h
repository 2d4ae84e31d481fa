#pragma once

// The process-wide hooks a test sets, each put back as it was when its guard goes.
#include <utility>

#include "host/canal_operador.h"

namespace esteira::test {

// Warnings go to manipulador while the guard lives; then to the handler before it.
class GuardaAvisos {
public:
    explicit GuardaAvisos(host::ManipuladorAvisos manipulador)
        : anterior_(host::instalarManipuladorAvisos(std::move(manipulador))) {}
    ~GuardaAvisos() { host::instalarManipuladorAvisos(std::move(anterior_)); }
    GuardaAvisos(const GuardaAvisos&) = delete;
    GuardaAvisos& operator=(const GuardaAvisos&) = delete;

private:
    host::ManipuladorAvisos anterior_;
};

}  // namespace esteira::test
