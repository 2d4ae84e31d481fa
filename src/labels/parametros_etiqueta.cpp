/*
 * Prints labels from a layout stored in the database: a data query fills the layout's printer
 * template once per row, and each result goes to a port. Callers first fill the list with named,
 * typed values. ImprimirEtiqueta then settles the resolution code, loads the layout, checks its
 * texts, has Vincular match the list to the data query's parameters, and sends row by row. The
 * layout checks and the binding come before the first label, so a layout or parameter they reject
 * prints nothing.
 */
#include "labels/parametros_etiqueta.h"

#include "db/bound_value.h"
#include "db/database_error.h"
#include "db/field.h"
#include "db/query.h"
#include "host/rotinas_banco.h"
#include "labels/erro_etiqueta.h"
#include "labels/modelo_zpl.h"
#include "labels/saida_impressora.h"
#include "regional/regional.h"

namespace esteira::labels {

namespace {

// A code outside the five listed gives Unknown rather than an error here; Vincular passes that
// type on to the value check and to the bind.
db::ParamType tipoDeclarado(quint8 tipoDados) {
    switch (tipoDados) {
        case tdTexto:
            return db::ParamType::Text;
        case tdInteiro:
            return db::ParamType::Integer;
        case tdFlutuante:
            return db::ParamType::Float;
        case tdData:
            return db::ParamType::Date;
        case tdDataHora:
            return db::ParamType::DateTime;
    }
    return db::ParamType::Unknown;
}

QString mensagemLayout(const QString& inicio, double idLayout, const QString& fim) {
    return inicio + textoIdLayout(idLayout) + fim;
}

// Station's printer resolution code: "1" (203 dpi) when the station has no row.
QString codigoResolucao() {
    // The station is found by current company plus terminal name. The default stands in for a
    // missing row, not for the content of a row that exists.
    db::Query consulta(QStringLiteral(
        "select B.RESOLUCAO_IMPRESSORA_ZEBRA from kesto_pcp.parametro_balanca b where "
        "b.codigo_empresa = :codigo_empresa and b.estacao = :estacao"));
    consulta.bind(QStringLiteral("codigo_empresa"), host::EmpresaAtual(), db::ParamType::Integer);
    consulta.bind(QStringLiteral("estacao"), host::NomeTerminal(), db::ParamType::Text);
    consulta.open();
    return consulta.isEmpty() ? QStringLiteral("1") : consulta.field(0).asString();
}

}  // namespace

QString textoIdLayout(double idLayout) {
    return regional::formatNumber(idLayout);
}

// The returned index is zero-based and stays good for Get, since records are only appended.
int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> parametro) {
    itens_.push_back(std::move(parametro));
    return int(itens_.size()) - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor, quint8 tipoDados) {
    return Add(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{nome, valor, tipoDados}));
}

// A negative or too large index raises std::out_of_range, because a negative int becomes a huge
// size_t before at() checks it. The list keeps ownership; the pointer survives later Add calls, as
// growing the vector moves the unique_ptrs and not the records.
TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const {
    return itens_.at(size_t(indice)).get();
}

// A linear search in insertion order, so a second record added under the same name in any case is
// never reached.
TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const {
    const QString procurado = QLocale().toUpper(nome);
    for (const auto& item : itens_)
        if (QLocale().toUpper(item->nome) == procurado) return item.get();
    return nullptr;
}

// Works from the statement's declared parameters, not from the list, so records the SQL does not
// mention are simply ignored. All names are checked before the first bind; a missing name is
// therefore reported ahead of any bad value.
void TParametrosEtiquetaList::Vincular(db::Query& dados, double idLayout) const {
    for (const db::Param& declarado : dados.params()) {
        if (!GetParam(declarado.name))
            throw ErroEtiqueta(QStringLiteral("Parâmetro (") + declarado.name +
                               QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                               textoIdLayout(idLayout) +
                               QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    for (const db::Param& declarado : dados.params()) {
        // Cannot be null here: the loop above has already raised for a name without a record.
        const TParametrosEtiqueta* parametro = GetParam(declarado.name);
        const db::ParamType tipo = tipoDeclarado(parametro->tipoDados);
        try {
            // A trial conversion whose result is dropped. It makes an unfit value fail here, where
            // the parameter, value and type code can be named, instead of later as a plain
            // database error.
            db::canonicalValue({parametro->valor, tipo}, declarado.name);
        } catch (const db::DatabaseError&) {
            throw ErroEtiqueta(QStringLiteral("Atenção Problemas no parâmetro ") + declarado.name +
                               QStringLiteral(" com valor ") +
                               db::Field(parametro->valor, db::FieldKind::Other).asString() +
                               QStringLiteral(" e tipo de dados ") +
                               QString::number(parametro->tipoDados));
        }
        dados.bind(declarado.name, parametro->valor, tipo);
    }
}

bool TParametrosEtiquetaList::ImprimirEtiqueta(const QString& porta, const QString& sqlFixa,
                                               const QString& resolucao, double idLayout,
                                               bool marcarUso) const {
    const QString codigo = resolucao.isEmpty() ? codigoResolucao() : resolucao;

    db::Query layout(QStringLiteral(
        "SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi "
        "FROM KESTO_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP AND "
        "L.NOVO_LAYOUT = 1"));
    layout.bind(QStringLiteral("ID_LAYOUT_EXP"), idLayout, db::ParamType::Float);
    layout.open();
    if (layout.isEmpty())
        throw ErroEtiqueta(
            mensagemLayout(QStringLiteral("Layout Etiqueta ("), idLayout,
                           QStringLiteral(") não localizado. Por favor verifique.")));
    // The layout's own query must be filled even when sqlFixa is going to replace it below.
    const QString sqlLayout = layout.field(0).asString();
    if (sqlLayout.trimmed().isEmpty())
        throw ErroEtiqueta(
            mensagemLayout(QStringLiteral("O campo Comando SQL do Layout Etiqueta ("), idLayout,
                           QStringLiteral(") está vazio. Por favor verifique.")));

    QString modelo;
    const struct {
        const char* codigo;
        int coluna;
        const char* dpi;
    } colunas[] = {{"1", 1, "203"}, {"2", 2, "300"}, {"3", 3, "600"}};
    // The codes differ, so at most one entry applies. For example, code "2" reads column 2,
    // LAYOUT_ETIQUETA_300dpi, and an empty template there is reported with "300" in the message.
    // Column 0 is the SQL, which is why the templates start at 1.
    for (const auto& c : colunas) {
        if (codigo != QLatin1String(c.codigo)) continue;
        modelo = layout.field(c.coluna).asString();
        if (modelo.trimmed().isEmpty())
            throw ErroEtiqueta(
                mensagemLayout(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (")
                                   .arg(QLatin1String(c.dpi)),
                               idLayout, QStringLiteral(") está vazio. Por favor verifique.")));
    }

    db::Query dados(sqlFixa.isEmpty() ? sqlLayout : sqlFixa);
    Vincular(dados, idLayout);
    dados.open();
    for (const auto& linha : dados.result().rows) {
        EnviarParaPorta(preencherModelo(modelo, dados.columns(), linha), porta);
        // Runs after the send, so a label whose send raises is not stamped, while rows sent before
        // it stay printed and stamped.
        if (marcarUso) host::MarcaUsoLayout(db::Data_Base().databaseName(), idLayout);
    }
    return true;
}

}  // namespace esteira::labels
