#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <cstdint>

// Work running on threads of its own (label jobs, the line's reading thread) that uses the data
// module and the connection: LibExit waits for it before it takes them away.
namespace esteira::host {

// The registration of one running piece of work; it ends with concluir() or the destructor.
class TrabalhoPendente {
public:
    TrabalhoPendente() = default;
    TrabalhoPendente(TrabalhoPendente&& outro) noexcept;
    TrabalhoPendente& operator=(TrabalhoPendente&& outro) noexcept;
    TrabalhoPendente(const TrabalhoPendente&) = delete;
    TrabalhoPendente& operator=(const TrabalhoPendente&) = delete;
    ~TrabalhoPendente();

    void concluir();

private:
    friend TrabalhoPendente registrarTrabalho(const QString& descricao);
    explicit TrabalhoPendente(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
};

// Registers work that has just started; descricao names it in the log when LibExit gives up.
TrabalhoPendente registrarTrabalho(const QString& descricao);

// Waits until every registered work has ended or the deadline has passed, and returns the
// descriptions of the work still running (empty when all ended). On the UI thread it keeps
// serving the calls the work queues to it, since work may be waiting for the UI thread.
QStringList aguardarTrabalhos(QDeadlineTimer prazo);

}  // namespace esteira::host
