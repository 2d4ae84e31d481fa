/*
 * Turns a field-list layout and the rows of its SQL statement into the text of a label.
 * lerCamposLegados reads the fields in printing order, and montarEtiquetaLegada runs each result
 * row through them, with valorCampo applying mask, blank and width rules to each value. The output
 * has two shapes: lines grouped by record or, once a field of type U is present, one continuous
 * text. Errors in the layout surface as ErroEtiqueta.
 */
#include "labels/impressao_legada.h"

#include <optional>

#include "db/field.h"
#include "db/query.h"
#include "host/rotinas_banco.h"
#include "labels/erro_etiqueta.h"
#include "labels/mascara_oracle.h"
#include "labels/texto_zpl.h"

namespace esteira::labels {

namespace {

// Blanks only, as the database's TRIM removes them.
QString semBrancos(const QString& texto) {
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto[inicio] == u' ')
        ++inicio;
    while (fim > inicio && texto[fim - 1] == u' ')
        --fim;
    return texto.mid(inicio, fim - inicio);
}

// Blanks and control characters, as a line of the label file is written.
QString linhaAparada(const QString& texto) {
    // Covers tabs and line breaks as well as the blank.
    const auto branco = [](QChar c) { return c.unicode() <= 0x20; };
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && branco(texto[inicio]))
        ++inicio;
    while (fim > inicio && branco(texto[fim - 1]))
        --fim;
    return texto.mid(inicio, fim - inicio);
}

// Types V and U name a column in conteudo; for other types conteudo is itself the text to print.
bool variavel(const CampoLegado& campo) {
    return campo.tipo == u"V" || campo.tipo == u"U";
}

int largura(const CampoLegado& campo) {
    bool ok = false;
    const QString texto = campo.tamanho.toString().trimmed();
    const int valor = texto.toInt(&ok);
    // An empty or non-numeric width fails here too. The check runs only for fixed-width fields
    // that keep their blanks, so a bad width in other fields has no effect.
    if (!ok || valor < 0 || valor > 4000)
        throw ErroEtiqueta(QStringLiteral("Tamanho \"") + texto + QStringLiteral("\" do campo \"") +
                           campo.conteudo.toString() + QStringLiteral("\" não é válido."));
    return valor;
}

// The field's value before width and blank rules: null QString for null; nullopt when the
// column's type has no text form.
std::optional<QString> valorBruto(const CampoLegado& campo, const db::ResultSet& dados,
                                  const QList<QVariant>& linha) {
    if (!variavel(campo)) return campo.conteudo.isNull() ? QString() : campo.conteudo.toString();
    const QString nome = campo.conteudo.toString();
    const int indice = dados.columnIndex(nome);
    if (indice < 0)
        throw ErroEtiqueta(QStringLiteral("O campo \"") + nome +
                           QStringLiteral("\" do layout não é uma coluna do comando SQL."));
    const db::Field valor(linha.value(indice), dados.columns[indice].kind);
    try {
        switch (valor.kind()) {
            case db::FieldKind::Number:
                if (valor.isNull()) return QString();
                return formatarNumeroMascara(valor.asFloat(), campo.formato);
            case db::FieldKind::DateTime: {
                const QDateTime data = valor.asDateTime();
                if (valor.isNull() || !data.isValid()) return QString();
                return formatarDataMascara(data, campo.formato);
            }
            case db::FieldKind::Text:
                if (valor.isNull()) return QString();
                // Type U text stays raw because valorCampo still has to convert it from
                // hexadecimal and makes it safe for ZPL afterwards.
                return campo.tipo == u"U" ? valor.asString() : TextoSeguroZpl(valor.asString());
            case db::FieldKind::Other:
                break;
        }
    } catch (const ErroMascara& erro) {
        throw ErroEtiqueta(QStringLiteral("Campo \"") + nome + QStringLiteral("\": ") +
                           erro.mensagem());
    }
    return std::nullopt;
}

std::optional<QString> valorCampo(const CampoLegado& campo, const db::ResultSet& dados,
                                  const QList<QVariant>& linha) {
    std::optional<QString> valor = valorBruto(campo, dados, linha);
    if (!valor) return valor;
    // From here on, an empty value and a null one are treated alike.
    if (valor->isEmpty()) valor = QString();
    const bool numero =
        variavel(campo) &&
        dados.columns[dados.columnIndex(campo.conteudo.toString())].kind == db::FieldKind::Number;
    // Removing blanks wins over fixed width when a field asks for both.
    if (campo.eliminaEspaco) {
        if (!valor->isNull()) valor = semBrancos(*valor);
    } else if (campo.fixo) {
        // A number loses the blanks around it before padding, so it starts at the left edge. With
        // width 5, "AB" gets three blanks, "ABCDEFG" is cut to "ABCDE" and a null becomes five
        // blanks.
        const QString texto = numero ? semBrancos(*valor) : *valor;
        valor = texto.leftJustified(largura(campo), u' ', true);
    }
    // Converted last, so trimming and width apply to the stored hexadecimal text and not to the
    // converted one.
    if (campo.tipo == u"U" && !valor->isNull())
        valor = TextoSeguroZpl(host::HexParaTextoUnicode(valor->toLatin1()));
    return valor;
}

}  // namespace

std::vector<CampoLegado> lerCamposLegados(double idLayout, db::Connection& conexao) {
    // The record order is essential: montarEtiquetaLegada starts a new line whenever the record
    // number changes. Columns are read by position below, so the select list and the indexes must
    // change together.
    db::Query consulta(
        QStringLiteral(
            "SELECT r.ordem ordem_registro, l.TIPO, l.FORMATO, l.TAMANHO, l.CONTEUDO, "
            "l.ELIMINA_ESPACO_VAZIO, r.FIXO FROM KESTO_VEN.LAYOUT_EXP_CAMPO l, "
            "kesto_ven.layout_exp_registro r WHERE l.id_layout_exp_registro = "
            "r.id_layout_exp_registro AND r.id_layout_exp = :id_layout_exp ORDER BY r.ordem, "
            "l.ordem"),
        conexao);
    consulta.bind(QStringLiteral("id_layout_exp"), idLayout, db::ParamType::Float);
    consulta.open();
    std::vector<CampoLegado> campos;
    for (consulta.first(); !consulta.eof(); consulta.next()) {
        CampoLegado campo;
        campo.registro = int(consulta.field(0).asInteger());
        campo.tipo = consulta.field(1).asString();
        campo.formato = consulta.field(2).asString();
        campo.tamanho = consulta.field(3).value();
        campo.conteudo = consulta.field(4).value();
        campo.eliminaEspaco = consulta.field(5).asInteger() == 1;
        campo.fixo = consulta.field(6).asInteger() == 1;
        campos.push_back(campo);
    }
    return campos;
}

// A single type U field makes the whole layout direct, including its other fields.
bool layoutDireto(const std::vector<CampoLegado>& campos) {
    for (const CampoLegado& campo : campos)
        if (campo.tipo == u"U") return true;
    return false;
}

EtiquetaLegada montarEtiquetaLegada(const std::vector<CampoLegado>& campos,
                                    const db::ResultSet& dados) {
    EtiquetaLegada etiqueta;
    etiqueta.direta = layoutDireto(campos);
    for (const QList<QVariant>& linha : dados.rows) {
        // A layout without fields still gives one empty line per result row.
        if (campos.empty()) {
            if (!etiqueta.direta) etiqueta.linhas << QString();
            continue;
        }
        QString pendente;
        std::optional<int> registro;  // of the pending line; none until a field contributes
        for (const CampoLegado& campo : campos) {
            const std::optional<QString> valor = valorCampo(campo, dados, linha);
            // A skipped field does not set registro, so a record made only of such fields gives no
            // line. A null value does count and can give an empty line.
            if (!valor) continue;
            if (etiqueta.direta) {
                // Direct text joins fields and rows without trimming or line breaks.
                etiqueta.texto += *valor;
                continue;
            }
            // A changed record closes the pending line: "A" and "B" in record 1 and "C" in record
            // 2 give the lines "AB" and "C" for each result row.
            if (registro && *registro != campo.registro) {
                etiqueta.linhas << linhaAparada(pendente);
                pendente.clear();
            }
            registro = campo.registro;
            pendente += *valor;
        }
        // The row's last record has no successor to close it, so it is written here.
        if (!etiqueta.direta && registro) etiqueta.linhas << linhaAparada(pendente);
    }
    return etiqueta;
}

}  // namespace esteira::labels
