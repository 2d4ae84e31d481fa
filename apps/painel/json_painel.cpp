/*
 * Turns the panel's readings into JSON objects and builds the address of a label picture.
 * QuadroJson() passes each line through LinhaJson(), which adds its alarm, label and stations;
 * DetalheJson() builds one line's table of records. Both documents write times through Hora() and
 * rejection lists through Rejeicoes(), so a change there reaches both. The functions keep no state
 * between calls, and an absent alarm or label stays in the object as null instead of losing its
 * key.
 */
#include "json_painel.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace esteira::painel {

namespace {

// The text has whole seconds and no zone offset: 08:05:09.700 ends in 08:05:09.
QJsonValue Hora(const QDateTime& t) {
    return t.isValid() ? QJsonValue(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                       : QJsonValue();
}

// SemEstacao leaves the switch to share the final return, which also answers for a value outside
// the enumeration.
QString TextoSituacao(Situacao s) {
    switch (s) {
        case Situacao::Executando:
            return QStringLiteral("executando");
        case Situacao::Parada:
            return QStringLiteral("parada");
        case Situacao::SemNoticia:
            return QStringLiteral("sem notícia");
        case Situacao::SemEstacao:
            break;
    }
    return QStringLiteral("sem estação");
}

// Takes the first entries in the order porCodigo already has, without sorting, so the ranking
// depends on whoever filled the list. With 3 codes and quantas 5 it returns 3.
QJsonArray Rejeicoes(const station::ContadoresLinha& c, qsizetype quantas) {
    QJsonArray lista;
    for (qsizetype i = 0; i < c.porCodigo.size() && i < quantas; ++i) {
        const station::RejeicoesCodigo& r = c.porCodigo[i];
        lista.append(QJsonObject{{QStringLiteral("codigo"), r.codigo},
                                 {QStringLiteral("texto"), r.texto},
                                 {QStringLiteral("caixas"), r.caixas}});
    }
    return lista;
}

QJsonObject LinhaJson(const LinhaPainel& l) {
    const station::ContadoresLinha& c = l.contadores;
    QJsonObject o{{QStringLiteral("id"), l.id},
                  {QStringLiteral("descricao"), l.descricao},
                  {QStringLiteral("fornecedor"), l.fornecedor},
                  {QStringLiteral("situacao"), TextoSituacao(l.resumo.situacao)},
                  {QStringLiteral("desde"), Hora(l.resumo.desde)},
                  {QStringLiteral("gravadas"), c.gravadas},
                  {QStringLiteral("rejeitadas"), c.rejeitadas},
                  {QStringLiteral("caixasPorMinuto"), c.caixasPorMinuto},
                  {QStringLiteral("ultimaCaixa"), Hora(c.ultimaCaixa)},
                  {QStringLiteral("rejeicoes"), Rejeicoes(c, kCodigosPrincipais)}};
    // An empty alarm text is what marks the absence of an alarm; its time and station are then
    // left out too.
    o.insert(QStringLiteral("alarme"),
             l.resumo.alarme.isEmpty()
                 ? QJsonValue()
                 : QJsonObject{{QStringLiteral("texto"), l.resumo.alarme},
                               {QStringLiteral("desde"), Hora(l.resumo.alarmeDesde)},
                               {QStringLiteral("estacao"), l.resumo.alarmeEstacao}});
    QJsonValue etiqueta;
    // The value is an index into l.estacoes, so reordering that list after the index was set would
    // pick another station's label. A negative one leaves etiqueta null.
    if (l.resumo.estacaoEtiqueta >= 0) {
        const EstadoEstacao& e = l.estacoes[l.resumo.estacaoEtiqueta];
        etiqueta = QJsonObject{{QStringLiteral("estacao"), e.estacao},
                               {QStringLiteral("caixa"), e.ultimaEtiquetaCaixa},
                               {QStringLiteral("em"), Hora(e.ultimaEtiquetaEm)},
                               {QStringLiteral("imagem"), EnderecoEtiqueta(l.id, e)}};
    }
    o.insert(QStringLiteral("etiqueta"), etiqueta);
    QJsonArray estacoes;
    for (const EstadoEstacao& e : l.estacoes) {
        estacoes.append(QJsonObject{{QStringLiteral("estacao"), e.estacao},
                                    {QStringLiteral("executando"), e.executando},
                                    {QStringLiteral("desde"), Hora(e.desde)},
                                    {QStringLiteral("atualizadoEm"), Hora(e.atualizadoEm)},
                                    {QStringLiteral("semNoticia"), e.semNoticia}});
    }
    o.insert(QStringLiteral("estacoes"), estacoes);
    return o;
}

}  // namespace

QString EnderecoEtiqueta(qint64 idLinha, const EstadoEstacao& estacao) {
    // The version names the label itself, so a page asks again only for a new one.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The time enters in whole seconds; the box and the label's contents still tell apart two
    // different labels made within the same second.
    hash.addData(estacao.estacao.toUtf8());
    hash.addData(estacao.ultimaEtiquetaEm.toString(Qt::ISODate).toUtf8());
    hash.addData(estacao.ultimaEtiquetaCaixa.toUtf8());
    hash.addData(estacao.ultimaEtiqueta);
    return QStringLiteral("/etiquetas/%1.png?v=%2")
        .arg(idLinha)
        .arg(QString::fromLatin1(hash.result().toHex().left(16)));
}

QJsonObject QuadroJson(const Quadro& quadro) {
    QJsonArray linhas;
    for (const LinhaPainel& l : quadro.linhas)
        linhas.append(LinhaJson(l));
    return {{QStringLiteral("agora"), Hora(quadro.agora)}, {QStringLiteral("linhas"), linhas}};
}

QJsonObject DetalheJson(const DetalheLinha& d) {
    QJsonArray registros;
    for (const RegistroPainel& r : d.registros) {
        registros.append(
            QJsonObject{{QStringLiteral("celulas"), QJsonArray::fromStringList(r.celulas)},
                        {QStringLiteral("cor"), r.cor.isEmpty() ? QJsonValue() : r.cor}});
    }
    // Passing the list's own size as the limit keeps every code here, where LinhaJson() stops at
    // kCodigosPrincipais.
    return {{QStringLiteral("id"), d.id},
            {QStringLiteral("descricao"), d.descricao},
            {QStringLiteral("agora"), Hora(d.agora)},
            {QStringLiteral("colunas"), QJsonArray::fromStringList(d.colunas)},
            {QStringLiteral("registros"), registros},
            {QStringLiteral("gravadas"), d.contadores.gravadas},
            {QStringLiteral("rejeitadas"), d.contadores.rejeitadas},
            {QStringLiteral("rejeicoes"), Rejeicoes(d.contadores, d.contadores.porCodigo.size())}};
}

}  // namespace esteira::painel
