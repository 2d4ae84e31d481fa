/*
 * Runs a search described by a parameter block and returns the chosen column as text, for one row
 * or for all ticked ones. Open turns parametrosPesquisa into an Abertura, lets executar show the
 * window, and then reads either marcadas or escolhida, which outlive the grid's rows. The block is
 * put back to its defaults on each way out, so the caller has to fill it again before the next
 * Open.
 */
#include "dialogs/pesquisa_global5_report.h"

#include "db/field.h"

namespace esteira::dialogs {

QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

namespace {

using pesquisa::Operador;

PesquisaPorColuna::Aparencia aparencia() {
    PesquisaPorColuna::Aparencia a;
    a.operadores = {Operador::Iniciado, Operador::Finalizado, Operador::Contendo,
                    Operador::Igual,    Operador::Menor,      Operador::MenorIgual,
                    Operador::Maior,    Operador::MaiorIgual, Operador::Diferente};
    a.textoBotao = QStringLiteral("&Localizar");
    a.botaoExigePalavra = true;
    a.ordenacaoTitulo = false;
    a.coresSelecao = true;
    return a;
}

// Null or text that is not a number makes toInt report failure, and padrao is used instead.
int inteiro(const QVariant& valor, int padrao) {
    bool ok = false;
    const int numero = valor.toInt(&ok);
    return ok ? numero : padrao;
}

}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : PesquisaPorColuna(aparencia(), parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    // The caller's parameters count for this use only.
    struct Restaurar {
        ParametrosPesquisa& parametros;
        // Runs after the return value has been built, and also when executar throws, so p stays
        // readable through the whole body.
        ~Restaurar() { parametros = ParametrosPesquisa(); }
    } restaurar{parametrosPesquisa};
    const ParametrosPesquisa& p = parametrosPesquisa;

    Abertura abertura;
    abertura.sql = p.Sql;
    abertura.coluna = inteiro(p.DefaultField, 2);
    // Counted in the operator list above, 3 is Igual.
    abertura.operador = inteiro(p.DefaultOperator, 3);
    abertura.colunaAtivo = p.nomeCampoAtivo.isEmpty() ? QStringLiteral("ATIVO") : p.nomeCampoAtivo;
    abertura.ocultas = {QStringLiteral("SEL")};
    abertura.multipla = p.utilizaMultiplasSelecao;
    // Counts from 0, unlike resultado of TF_PesquisaGlobal2: 1 is the second column of the
    // statement.
    const int campo = inteiro(p.ResultField, 1);
    if (!executar(abertura)) return std::nullopt;

    const auto valor = [&](const QList<QVariant>& linha) {
        const db::FieldKind tipo = colunas().value(campo).kind;
        return db::Field(linha.value(campo), tipo).asString();
    };
    QStringList valores;
    // Accepting with nothing ticked gives an empty list, which the caller can tell from the
    // nullopt of a cancel. A search that left a single row counts that row as ticked.
    if (p.utilizaMultiplasSelecao) {
        for (const auto& linha : marcadas())
            valores.append(valor(linha));
    } else if (!escolhida().isEmpty()) {
        valores.append(valor(escolhida()));
    }
    return valores;
}

}  // namespace esteira::dialogs
