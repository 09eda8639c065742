<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Supported Languages</name>
    <message>
        <source>__LanguageEnglish__</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>__LanguageNative__</source>
        <translation>Português (Brasil)</translation>
    </message>
    <message>
        <source>__Locale__</source>
        <translation>pt_BR</translation>
    </message>
</context>
</TS>
