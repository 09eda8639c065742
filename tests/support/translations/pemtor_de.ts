<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Supported Languages</name>
    <message>
        <source>__LanguageEnglish__</source>
        <translation>German</translation>
    </message>
    <message>
        <source>__LanguageNative__</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>__Locale__</source>
        <translation>de_DE</translation>
    </message>
</context>
<context>
    <name>Translation::__CommonStrings__</name>
    <message>
        <source>hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>second</source>
        <translation>Sekunde</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
</context>
</TS>
