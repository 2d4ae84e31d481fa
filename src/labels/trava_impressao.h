#pragma once

#include <mutex>

namespace esteira::labels {

// A critical section filled to 128 bytes, so that no other hot data shares its cache lines.
class alignas(64) TFixCriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }

private:
    std::mutex mutex_;
    char FDummy[128 - sizeof(std::mutex)] = {};
};
static_assert(sizeof(TFixCriticalSection) == 128);

// The process-wide label-printing lock: held for the whole run of every label job that does
// not use the print queue, so two such jobs never print at the same time.
TFixCriticalSection& travaImpressaoEtiquetas();

}  // namespace esteira::labels
