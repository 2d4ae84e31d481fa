#include "atualizador_painel.h"

#include <QLoggingCategory>
#include <QTimer>

#include "db/connection.h"
#include "db/database_error.h"

Q_LOGGING_CATEGORY(lcAtualizador, "esteira.painel.atualizador")

namespace esteira::painel {

AtualizadorPainel::AtualizadorPainel(QString parametros, QString papel, qint64 empresa,
                                     int intervaloMs)
    : conexao_(std::make_unique<db::Connection>(QStringLiteral("painel"))),
      empresa_(empresa),
      intervaloMs_(intervaloMs) {
    conexao_->setParams(parametros);
    conexao_->setRole(papel);
}

AtualizadorPainel::~AtualizadorPainel() = default;

void AtualizadorPainel::iniciar() {
    relogio_ = new QTimer(this);
    // The next round starts an interval after the last one ended: a slow database is not
    // asked again before it has answered.
    relogio_->setSingleShot(true);
    relogio_->setInterval(intervaloMs_);
    connect(relogio_, &QTimer::timeout, this, &AtualizadorPainel::rodada);
    rodada();
}

void AtualizadorPainel::rodada() {
    try {
        emit quadroLido(LerQuadro(*conexao_, empresa_));
    } catch (const db::DatabaseError& e) {
        // The detail goes to the log only: the page is open to whoever reaches the panel.
        qCWarning(lcAtualizador).noquote() << "leitura do painel falhou:" << e.message();
        emit rodadaFalhou(TextoFalhaBanco(e, *conexao_));
    }
    relogio_->start();
}

}  // namespace esteira::painel
