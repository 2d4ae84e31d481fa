/*
 * Keeps one database row per line and station up to date with the running state, oldest alarm and
 * last label. Changes reach gravar by three paths: directly from iniciou and parou, through a
 * zero-delay timer when an alarm or label signal arrives, and from the heartbeat timer while the
 * line runs. gravar reads the database clock, binds the whole current state to both statements,
 * updates the row and inserts it if there was none. Since each write carries the full state, a
 * failed one needs no replay. iniciou must come first, because nothing is written without a line
 * id.
 */
#include "station/janela/estado_linha.h"

#include "db/dialect.h"
#include "host/canal_operador.h"
#include "station/comum/alarmes_estacao.h"
#include "station/janela/vigia_impressora.h"

namespace esteira::station {

namespace {

constexpr int kBatimentoMs = 20 * 1000;

// With no label seen yet in this run the label parameters are null and the row keeps the label it
// had. The box uses CASE on the label instead of its own COALESCE, so that it always changes
// together with the label and a new label is never paired with an earlier box.
const QString kColunas = QStringLiteral(
    "executando = :executando, desde = :desde, alarme = :alarme, alarme_desde = :alarme_desde,\n"
    "       ultima_etiqueta = COALESCE(:ultima_etiqueta, ultima_etiqueta),\n"
    "       ultima_etiqueta_caixa = CASE WHEN :ultima_etiqueta IS NULL\n"
    "                                    THEN ultima_etiqueta_caixa ELSE :caixa END,\n"
    "       ultima_etiqueta_em = COALESCE(:ultima_etiqueta_em, ultima_etiqueta_em),\n"
    "       atualizado_em = :agora");

}  // namespace

EstadoLinhaAutomatizada::EstadoLinhaAutomatizada(const AlarmesEstacao& alarmes,
                                                 const VigiaImpressora& impressora,
                                                 Registrar registrar, QObject* parent)
    : QObject(parent),
      alarmes_(alarmes),
      impressora_(impressora),
      registrar_(std::move(registrar)) {
    // The function for the current time differs between databases, so the clock query is built for
    // the engine of the connection.
    const db::Engine engine = agora_.connection().engine();
    agora_.setSql(QStringLiteral("select %1 agora from dual").arg(db::dialect::now(engine)));
    atualizar_.setSql(QStringLiteral("update kesto_pcp.estado_linha_automatizada\n   set ") +
                      kColunas +
                      QStringLiteral("\n where id_linha_producao = :id_linha_producao\n"
                                     "   and estacao = :estacao"));
    inserir_.setSql(QStringLiteral(
        "insert into kesto_pcp.estado_linha_automatizada\n"
        "  (id_linha_producao, estacao, executando, desde, alarme, alarme_desde, ultima_etiqueta,\n"
        "   ultima_etiqueta_caixa, ultima_etiqueta_em, atualizado_em)\n"
        "values (:id_linha_producao, :estacao, :executando, :desde, :alarme, :alarme_desde,\n"
        "        :ultima_etiqueta, :caixa, :ultima_etiqueta_em, :agora)"));
    batimento_.setInterval(kBatimentoMs);
    connect(&batimento_, &QTimer::timeout, this, &EstadoLinhaAutomatizada::gravar);
    // A zero interval fires once control is back in the event loop. Starting it again before that
    // only restarts it, so three signals in one turn give one write.
    agendada_.setSingleShot(true);
    agendada_.setInterval(0);
    connect(&agendada_, &QTimer::timeout, this, &EstadoLinhaAutomatizada::gravar);
    connect(&alarmes_, &AlarmesEstacao::alterados, this, &EstadoLinhaAutomatizada::agendar);
    connect(&impressora_, &VigiaImpressora::etiquetaImpressa, this,
            &EstadoLinhaAutomatizada::agendar);
}

void EstadoLinhaAutomatizada::iniciou(qint64 idLinha, const QString& estacao) {
    idLinha_ = idLinha;
    estacao_ = estacao;
    executando_ = true;
    desde_ = std::chrono::steady_clock::now();
    batimento_.start();
    gravar();
}

void EstadoLinhaAutomatizada::parou() {
    // A repeated stop must not move desde_ forward, which would make the line look as if it had
    // stopped later than it did.
    if (!executando_) return;
    executando_ = false;
    desde_ = std::chrono::steady_clock::now();
    // idLinha_ is kept, so alarm and label changes after the stop are still written, through
    // agendar.
    batimento_.stop();
    gravar();
}

void EstadoLinhaAutomatizada::agendar() {
    // Changes that come before the first iniciou have no row to go to; that call writes the state
    // as it is then.
    if (idLinha_ != 0) agendada_.start();
}

void EstadoLinhaAutomatizada::gravar() {
    // This write already includes whatever a pending one would have saved.
    agendada_.stop();
    if (idLinha_ == 0) return;
    // While the connection is known lost nothing is tried: the heartbeat writes once it is back.
    if (agora_.connection().conexaoPerdida()) return;
    try {
        // Reopened for each write to get a fresh time, which the conversions below are relative
        // to.
        agora_.close();
        agora_.open();
        const QDateTime agora = agora_.field(0).asDateTime();
        const auto agoraLocal = std::chrono::steady_clock::now();
        // Turns a local steady-clock instant into database time by its age: if the database says
        // 10:00:30 and the event was 12 s ago, it is written as 10:00:18. The steady clock does
        // not jump when the station's clock is set, and an offset between the two machines has no
        // effect.
        const auto noBanco = [&](std::chrono::steady_clock::time_point t) {
            return agora.addSecs(
                -std::chrono::duration_cast<std::chrono::seconds>(agoraLocal - t).count());
        };
        const std::optional<Alarme> alarme = alarmes_.maisAntigo();
        const UltimaEtiqueta& etiqueta = impressora_.ultimaEtiqueta();
        // Both statements use the same parameter names, so they are bound in one pass and the
        // insert is ready if the update finds no row.
        for (db::Query* q : {&atualizar_, &inserir_}) {
            q->bind(QStringLiteral("id_linha_producao"), idLinha_, db::ParamType::Float);
            q->bind(QStringLiteral("estacao"), estacao_, db::ParamType::Text);
            q->bind(QStringLiteral("executando"), executando_ ? 1 : 0, db::ParamType::Integer);
            q->bind(QStringLiteral("desde"), noBanco(desde_), db::ParamType::DateTime);
            q->bind(QStringLiteral("alarme"),
                    alarme ? QVariant(alarme->texto().left(400)) : QVariant(), db::ParamType::Text);
            q->bind(QStringLiteral("alarme_desde"),
                    alarme ? QVariant(noBanco(alarme->inicio)) : QVariant(),
                    db::ParamType::DateTime);
            q->bind(QStringLiteral("ultima_etiqueta"),
                    etiqueta.vazia() ? QVariant() : QVariant(QString::fromUtf8(etiqueta.zpl)),
                    db::ParamType::Text);
            q->bind(QStringLiteral("caixa"),
                    etiqueta.vazia() ? QVariant() : QVariant(etiqueta.caixa.left(30)),
                    db::ParamType::Text);
            q->bind(QStringLiteral("ultima_etiqueta_em"),
                    etiqueta.vazia() ? QVariant() : QVariant(noBanco(etiqueta.quando)),
                    db::ParamType::DateTime);
            q->bind(QStringLiteral("agora"), agora, db::ParamType::DateTime);
        }
        atualizar_.execSql();
        // The first write for a line and station finds nothing to update and creates the row.
        if (atualizar_.rowsAffected() == 0) inserir_.execSql();
        // The recovery is logged only after a failure, so a streak leaves two entries however many
        // heartbeats fail in between.
        if (falhando_) registrar_(QStringLiteral("Estado da linha gravado de novo"));
        falhando_ = false;
    } catch (const std::exception& e) {
        if (!falhando_)
            registrar_(QStringLiteral("Estado da linha não gravado (a linha segue): ") +
                       host::MensagemExcecao(e));
        falhando_ = true;
    }
}

}  // namespace esteira::station
