#include "station/ciclo/pedido_etiqueta_caixa.h"

#include <QDate>
#include <cmath>

#include "db/field.h"
#include "regional/regional.h"
#include "station/ciclo/produto_ordem.h"

namespace esteira::station {

namespace {

// A column of the row; null when the row is empty or does not carry it.
db::Field campo(const Registro& registro, const char* nome) {
    const QString coluna = QString::fromLatin1(nome);
    return registro.contem(coluna) ? registro.campo(coluna) : db::Field();
}

// The numeric value of a number or of a text written in the workstation format; 0 otherwise.
double numeroOuZero(const QVariant& v) {
    if (v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return v.toDouble();
        default:
            return regional::parseNumber(v.toString()).value_or(0.0);
    }
}

// A day number (days since 1899-12-30, the fraction the time of day) as a local date and time.
QDateTime dataDoNumero(double dias) {
    const double inteiro = std::floor(dias);
    const QDateTime dia = QDate(1899, 12, 30).addDays(qint64(inteiro)).startOfDay();
    return dia.addMSecs(std::llround((dias - inteiro) * 86400000.0));
}

// Expiry date of the box: an item of origin 'T' counts its validity days from the production
// day; otherwise the details' date, else their days, else the product's own days.
QDateTime dataValidade(const ContextoEtiqueta& c, const FontesEtiquetaCaixa& f, double p_data) {
    const double dias = campo(f.detalhes, "dias_validade").asFloat();
    if (c.Origem == u"T") return dataDoNumero(p_data + dias);
    const db::Field validade = campo(f.detalhes, "data_validade");
    if (!validade.isNull()) return validade.asDateTime();
    if (dias > 0) return dataDoNumero(p_data + dias);
    const QVariant diasProduto = f.diasValidadeProduto ? f.diasValidadeProduto() : QVariant();
    if (diasProduto.isNull()) return {};
    return dataDoNumero(p_data + numeroOuZero(diasProduto));
}

// A company parameter that Oracle would read as null when empty: blank counts as not set.
bool parametroDefinido(const Registro& parametros, const char* nome) {
    return !campo(parametros, nome).asString().trimmed().isEmpty();
}

}  // namespace

labels::TEtiqueta PedidoEtiquetaCaixa(const ContextoEtiqueta& c, const FontesEtiquetaCaixa& f,
                                      int quantidade, const QString& numeroCaixa, double idLayout) {
    const OrdemProduto* o = c.ordem;
    const double p_data = o ? o->p_data : 0;
    const auto r = ArredondarKg;

    labels::TEtiqueta e;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = quantidade;
    e.numeroCaixa = numeroCaixa;
    e.usaSpoolImpressora = false;
    e.atualizaPrateleira = false;
    e.imprimeCodigoFabricaCodBar = campo(f.parametros, "imprime_empresa").asInteger() == 1;
    e.codigoFabricaCodBar = f.codigoFabrica.isNull() ? QString() : f.codigoFabrica.toString();
    e.dataImpressa = dataDoNumero(p_data);
    e.utilizaRendimento = !c.utiliza_rendimento.isNull() && numeroOuZero(c.utiliza_rendimento) == 1;
    e.origemProcessoLinha = c.v_origem;
    e.operacaoProcessoTela = c.Operacao;
    e.validaPeso = false;
    e.pesoLiquido = c.Peso_Gravar;
    e.pesoPadraoReal = c.vPesoPadraoReal;
    e.qtdPcMinima = int(campo(f.detalhes, "qtd_minima_pecas").asInteger());
    e.qtdPcMaxima = int(campo(f.detalhes, "qtd_maxima_pecas").asInteger());
    e.unidadeMedidaProduto = campo(f.detalhes, "tipo_unidade_medida").asString();
    e.idLayoutImpressao = idLayout;
    e.portaImpressora = campo(f.parametrosProducao, "PORTA_IMPRESSORA_1").asString().trimmed();
    e.validaPesoMinimoMaximo = e.validaQtdMinima = e.validaQtdMaxima = e.validaTara = false;
    e.codigoSif = campo(f.parametros, "sif").asString();
    e.tipoEmbalagem = 1;
    e.especieMovimento = c.v_especieMovimento;
    e.idLinhaProducao = double(c.vLinhaProducao);
    e.producao = e.reimpressao = e.reprocessamento = e.reclassificacao = 0;
    e.dataValidade = dataValidade(c, f, p_data);
    const bool origemT = c.Origem == u"T";
    if (!origemT) {
        e.dataAbate = ValorCampo(campo(f.detalhes, "data_abate"));
        const double congelamento = campo(f.detalhes, "dias_congelamento").asFloat();
        if (congelamento > 0) e.dataCongelamento = dataDoNumero(p_data + congelamento);
        e.sexo = ValorCampo(campo(f.detalhes, "sexo"));
    }
    e.idOrdemVenda = ValorCampo(campo(f.detalhes, "ID_ORDEM_VENDA"));
    e.idTabelaPcp = ValorCampo(campo(f.detalhes, "ID_TABELA_PCP"));
    e.idItemTabelaPcp = ValorCampo(campo(f.detalhes, "ID_ITEM_TABELA_PCP"));
    e.sequencialProduto = campo(f.detalhes, "sequencial_produto").asFloat();
    e.codigoProduto = campo(f.detalhes, "codigo_produto").asString();
    e.qtdPC = 0;
    e.nomeTerminal = c.estacao;
    e.idProcesso = campo(c.processo, "ID_PROCESSO").asFloat();
    e.agruparProcesso = campo(c.processo, "AGRUPAR").asString();
    e.utilizaProcessoProducao = campo(c.processo, "POSSUI_PROCESSO_IRMAO").asFloat() > 1;

    if (o) {
        e.dataProducao = o->data_producao.toDateTime();
        e.OrdemProducaoGenerica = o->generica == 0;
        e.numeroLote = numeroOuZero(o->numero_lote);
        e.pesoBruto = c.Peso_Gravar + o->taraAgregada;
        e.idIdioma = c.idioma != 0 ? double(c.idioma) : o->idioma_padrao;
        e.pesoMinimo = o->peso_minimo;
        e.pesoMaximo = o->peso_maximo;
        e.idParametroLote = numeroOuZero(o->parametro_lote);
        e.tipoMovimento = numeroOuZero(o->tipo_movimento);
        // The label shows the box's base tare: the recorded one less trolley, hook and bag,
        // plus the outer box the bag replaced.
        e.tara = r(r(r(r(o->p_tara) - r(o->p_pesoCarretilha)) - r(o->p_pesoGancheira)) -
                   r(o->peso_embalagem_agregado)) +
                 r(o->taraAgregada);
        e.taraEmbalagem = o->tara_embalagem;
        e.taraCaixa = o->peso_embalagem_externa;
        e.validaPcPrdRastreabilidade = o->utilizaControlePC;

        // Reprocessing and reclassification lots carry their own species and, when the company
        // names one, their own movement type; the entry lot keeps the production ones.
        const QString operacaoLote = o->operacao_lote.toString();
        if (operacaoLote == u"RP") {
            e.especieMovimento = QStringLiteral("REP");
            if (parametroDefinido(f.parametros, "REPROCESSAMENTO"))
                e.tipoMovimento = numeroOuZero(campo(f.parametros, "REPROCESSAMENTO").asString());
        } else if (operacaoLote == u"RC") {
            e.especieMovimento = QStringLiteral("RCL");
            if (parametroDefinido(f.parametros, "RECLASSIFICACAO"))
                e.tipoMovimento = numeroOuZero(campo(f.parametros, "RECLASSIFICACAO").asString());
        }
    } else {
        e.idIdioma = double(c.idioma);
    }
    return e;
}

labels::TEtiqueta PedidoEtiquetaErro(const Registro& parametrosProducao, const QString& estacao,
                                     const QVariant& idLayoutErro, const QVariant& empresa,
                                     int quantidade, const QString& numeroCaixa, double idioma) {
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.geraLoteEntrada = e.validaTesteira = e.atualizaPrateleira = e.validaPeso =
        e.validaPcPrdRastreabilidade = false;
    e.atualizaLoteAbate = 0;
    e.portaImpressora = campo(parametrosProducao, "PORTA_IMPRESSORA_1").asString().trimmed();
    e.idLayoutImpressao = numeroOuZero(idLayoutErro);
    e.idLayoutImpressaoSecundaria = 0;
    e.codigoEmpresa = empresa;
    e.idIdioma = idioma != 0 ? idioma : 14.0;
    e.qtdEtiquetas = quantidade;
    e.usaSpoolImpressora = true;
    e.numeroCaixa = numeroCaixa;
    e.dataBaseName = QStringLiteral("data_base");
    e.nomeTerminal = estacao;
    return e;
}

}  // namespace esteira::station
