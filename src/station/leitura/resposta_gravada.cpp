/*
 * Finds in the line's journal the reply a recorded Torfresma box got, and tells which replies may
 * be repeated. LeitorTorfresma calls respostaGravada before a reading goes to the cycle, and
 * respostaDeCaixaGravada before it keeps a reply. Both rely on the text of erroEtiqueta, which the
 * query also compares with the journal, so rows written with a different catalogue text do not
 * count as label failures.
 */
#include "station/leitura/resposta_gravada.h"

#include "db/connection.h"
#include "db/query.h"
#include "host/catalogo_erros.h"
#include "protocolos/torfresma.h"
#include "station/ciclo/eventos_producao.h"

namespace esteira::station {

namespace {

QString erroEtiqueta() {
    return host::MensagemErro(host::CodigoErro::Erro9992);
}

// The recording of the pre-label by this reading on this line, and how many label failures of
// that recording followed.
const QString kCaixaGravada = QStringLiteral(
    "select g.id_lote_entrada,\n"
    "       (select count(*) from kesto_pcp.producao_automatica f\n"
    "         where f.id_pre_etiqueta = g.id_pre_etiqueta\n"
    "           and f.id_lote_entrada = g.id_lote_entrada\n"
    "           and f.mensagem_erro = :erro_etiqueta) falhas_etiqueta\n"
    "  from kesto_pcp.producao_automatica g\n"
    " where g.id_pre_etiqueta = :id_pre_etiqueta\n"
    "   and g.mensagem_erro = :gerado\n"
    "   and g.id_linha_producao = :id_linha_producao\n"
    "   and g.string_plc = :string_plc");

}  // namespace

bool respostaDeCaixaGravada(const QByteArray& resposta) {
    return resposta == devices::protocolos::respostaAceita() ||
           resposta == devices::protocolos::respostaRejeitada(erroEtiqueta());
}

QByteArray respostaGravada(db::Connection& conexao, qint64 idLinha, const QString& leitura) {
    // The pre-label identifier of the reading (after the product code); a reading without one
    // recorded nothing.
    bool ok = false;
    // Takes characters 9 to 18, counted from 0: "ABCDEFGHI0000012345" gives 12345. A reading of
    // nine characters or fewer gives an empty text, and the conversion fails.
    const qint64 idPreEtiqueta = leitura.mid(9, 10).toLongLong(&ok);
    if (!ok || idPreEtiqueta <= 0 || idLinha <= 0) return {};
    db::Query q(kCaixaGravada, conexao);
    q.bind(QStringLiteral("erro_etiqueta"), erroEtiqueta(), db::ParamType::Text);
    q.bind(QStringLiteral("id_pre_etiqueta"), double(idPreEtiqueta), db::ParamType::Float);
    q.bind(QStringLiteral("gerado"), kGeradoLoteEntrada, db::ParamType::Text);
    q.bind(QStringLiteral("id_linha_producao"), double(idLinha), db::ParamType::Float);
    q.bind(QStringLiteral("string_plc"), leitura, db::ParamType::Text);
    q.open();
    if (q.isEmpty()) return {};
    // The recording row exists at this point; its count only picks the reply: 0 gives the
    // acceptance, 1 or more the label rejection.
    return q.field(QStringLiteral("falhas_etiqueta")).asInteger() > 0
               ? devices::protocolos::respostaRejeitada(erroEtiqueta())
               : devices::protocolos::respostaAceita();
}

}  // namespace esteira::station
