#pragma once

#include <QString>

// Numbers in the text of line devices and box numbers.
namespace esteira::regional {

// The characters "0" to "9" of texto, in order, and nothing else.
QString SomenteNumeros(const QString& texto);

// A number read from texto in the workstation's format after every "." is removed (so
// "0000012345" gives 12345 and "1.234,5" gives 1234.5); padrao when it is no number.
double TextoParaNumero(const QString& texto, double padrao);

// texto with as many "0" in front as it lacks to reach largura; a longer text is unchanged.
QString CompletarZerosEsquerda(const QString& texto, int largura);

}  // namespace esteira::regional
