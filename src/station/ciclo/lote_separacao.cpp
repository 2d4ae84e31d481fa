#include "station/ciclo/lote_separacao.h"

#include <algorithm>
#include <cmath>

#include "host/catalogo_erros.h"

namespace esteira::station::lote {

namespace {

constexpr double kMsPorDia = 86400000.0;

}  // namespace

double arredondarPar(double valor) {
    const double abaixo = std::floor(valor);
    const double fracao = valor - abaixo;
    if (fracao < 0.5) return abaixo;
    if (fracao > 0.5) return abaixo + 1;
    return std::fmod(abaixo, 2.0) == 0 ? abaixo : abaixo + 1;
}

QString verificarControleOrdem(const DestinoLote& destino, bool existeLote,
                               const std::optional<UltimaPreEtiqueta>& ultima, double peso,
                               const QVariant& idTabelaPcp, const QList<OrdemAtiva>& ordensAtivas) {
    if (!destino.CONTROLE_LOTE_POR_OP) return {};
    const double totalLote = ultima ? ultima->TOTAL_PESO_LIQUIDO : 0;
    if (existeLote && totalLote + peso > destino.QUANTIDADE_PRODUZIR)
        return host::MensagemErro(host::CodigoErro::Erro0021);

    const double ordem = idTabelaPcp.toDouble();
    for (const OrdemAtiva& o : ordensAtivas) {
        if (o.ID_TABELA_PCP.toDouble() != ordem) continue;
        if (o.RESTANTE && *o.RESTANTE - peso < 0)
            return host::MensagemErro(host::CodigoErro::Erro0021);
        break;
    }

    // Every row is examined and the last one that qualifies names the order to finish.
    QString erro;
    for (const OrdemAtiva& o : ordensAtivas) {
        if (o.RESTANTE && *o.RESTANTE - o.MEDIA_PESO_LIQUIDO > 0 && o.peso_liquido > 0 &&
            o.ID_TABELA_PCP.toDouble() != ordem)
            erro = host::MensagemErro0022(o.ID_TABELA_PCP, *o.RESTANTE);
    }
    return erro;
}

DecisaoLote decidirLote(const DestinoLote& destino, const std::optional<LoteAtual>& lote,
                        int amostrasNoLote, const std::optional<UltimaPreEtiqueta>& ultima,
                        double peso, const QDateTime& agora) {
    const double total = (ultima ? ultima->TOTAL_PESO_LIQUIDO : 0) + peso;
    const double media = ultima ? ultima->MEDIA_PESO_LIQUIDO : 0;

    // Without a previous box of this product and order there is nothing to join.
    bool novo = !lote || !ultima;
    // A lot that gave more samples than it owes has given them all as well.
    if (!novo && lote->PESO_LIMITE_LOTE && total > *lote->PESO_LIMITE_LOTE &&
        amostrasNoLote >= lote->TOTAL_AMOSTRAS)
        novo = true;
    if (!novo && destino.TEMPO_PARADA_LOTE) {
        const double pausaDias = double(ultima->DATA_CRIACAO.msecsTo(agora)) / kMsPorDia;
        if (!ultima->DATA_CRIACAO.isValid() || pausaDias > *destino.TEMPO_PARADA_LOTE) novo = true;
    }

    DecisaoLote d;
    d.novoLote = novo;
    if (novo) {
        d.pesoLimiteNovo = destino.CONTROLE_LOTE_POR_OP
                               ? std::optional<double>(destino.QUANTIDADE_PRODUZIR)
                               : destino.QTDE_MAXIMA_KG_LOTE;
        d.totalAmostrasNovo = destino.COLETA_PRIMEIRA_CAIXA_LOTE +
                              destino.COLETA_ULTIMA_CAIXA_LOTE + destino.QTDE_CAIXA_COLETA_LOTE;
        d.pesoProduzido = peso;
        d.situacao = u'A';
        d.sequenciaEtiqueta = 1;
        d.amostrasAutomaticas = 0;
        return d;
    }
    d.pesoProduzido = lote->PESO_PRODUZIDO + peso;
    // Closed as soon as one more average box would not fit.
    d.situacao = lote->PESO_LIMITE_LOTE && total + media > *lote->PESO_LIMITE_LOTE ? u'F' : u'A';
    d.sequenciaEtiqueta = ultima->ULTIMA_SEQUENCIA + 1;
    d.amostrasAutomaticas = ultima->TOTAL_AMOSTRA_AUTOMATICA;
    return d;
}

LoteAtual loteParaAmostragem(const DecisaoLote& decisao, const std::optional<LoteAtual>& lote) {
    if (!decisao.novoLote && lote) return *lote;
    LoteAtual novo;
    novo.PESO_LIMITE_LOTE = decisao.pesoLimiteNovo;
    novo.PESO_PRODUZIDO = decisao.pesoProduzido;
    novo.TOTAL_AMOSTRAS = decisao.totalAmostrasNovo;
    return novo;
}

double pesoReferencia(const LoteAtual& lote, const std::optional<UltimaPreEtiqueta>& ultima) {
    return lote.PESO_PRODUZIDO + (ultima ? ultima->MEDIA_PESO_LIQUIDO : 0);
}

bool ehAmostra(const DestinoLote& destino, const LoteAtual& lote, const DecisaoLote& decisao,
               double pesoReferencia) {
    if (!destino.UTILIZA_COLETA_LOTE) return false;
    if (destino.COLETA_PRIMEIRA_CAIXA_LOTE == 1 && decisao.sequenciaEtiqueta == 1) return true;
    // Reaching or passing the limit: the weights are sums of fractional kilograms, so equality
    // alone would miss the box that crosses the limit.
    if (destino.COLETA_ULTIMA_CAIXA_LOTE == 1 &&
        ((lote.PESO_LIMITE_LOTE && pesoReferencia >= *lote.PESO_LIMITE_LOTE) ||
         pesoReferencia >= destino.QUANTIDADE_PRODUZIR))
        return true;
    // Spread samples are spaced by lot weight; a lot without a limit has nothing to space over.
    if (!destino.COLETA_ALEATORIA_CAIXA_LOTE || !lote.PESO_LIMITE_LOTE) return false;

    // A destination whose counts leave no interval still spaces its samples over the whole lot.
    const int intervalos =
        std::max(1, destino.COLETA_PRIMEIRA_CAIXA_LOTE + destino.COLETA_ULTIMA_CAIXA_LOTE +
                        destino.QTDE_CAIXA_COLETA_LOTE - 1);
    const double produzido = arredondarPar(lote.PESO_PRODUZIDO);
    double espacamento = arredondarPar(*lote.PESO_LIMITE_LOTE / intervalos);
    const int proxima = decisao.amostrasAutomaticas - destino.COLETA_PRIMEIRA_CAIXA_LOTE + 1;
    if (proxima > 1) espacamento *= proxima;
    return produzido >= espacamento;
}

bool ehUltimaEtiquetaLote(const DestinoLote& destino, const LoteAtual& lote, int amostrasNoLote,
                          double pesoReferencia) {
    // A lot that owes no samples has not "given them all" with its first box.
    const bool amostrasDadas = destino.UTILIZA_COLETA_LOTE && lote.TOTAL_AMOSTRAS > 0 &&
                               amostrasNoLote >= lote.TOTAL_AMOSTRAS;
    return amostrasDadas || pesoReferencia >= destino.QUANTIDADE_PRODUZIR;
}

}  // namespace esteira::station::lote
