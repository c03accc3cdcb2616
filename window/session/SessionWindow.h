// What a printer session and the status-byte test need of the window they
// serve: clearing its fields, its two status panels and its information box.
// The window implements it; the session never sees the window's controls.
#pragma once

class QString;

class SessionWindow {
  public:
    // Empties panel 1, then panel 0, and sets "0" into the eleven display fields.
    virtual void clearFields() = 0;
    // numberText in panel 0 and text in panel 1.
    virtual void showErrorStatus(const QString &numberText, const QString &text) = 0;
    // The information box; returns when the operator has closed it.
    virtual void showInformation(const QString &text) = 0;

  protected:
    ~SessionWindow() = default;
};
