#pragma once

#include <QLabel>

namespace esteira::station {

class TAlarmesEstacao;

// The coloured band across the station window while an alarm is open: each open alarm's cause,
// detail and since when, oldest first; hidden when none is open.
class TFaixaAlarme : public QLabel {
    Q_OBJECT
public:
    TFaixaAlarme(const TAlarmesEstacao& alarmes, QWidget* parent = nullptr);

    void atualizar();

private:
    const TAlarmesEstacao& alarmes_;
};

}  // namespace esteira::station
