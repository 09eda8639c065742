<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Supported Languages</name>
    <message>
        <source>__LanguageEnglish__</source>
        <translation>French</translation>
    </message>
    <message>
        <source>__LanguageNative__</source>
        <translation>Français</translation>
    </message>
</context>
</TS>
