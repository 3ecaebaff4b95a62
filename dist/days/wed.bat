@echo off
rem Wednesday batch, chosen by kav
echo Today is Wednesday.
