; Each block below is rejected; the comment before it says why.
; G and M take an integer only
G1.5
; G takes no sign
G-1
; L and P take no real number
L2.5
; a parameter as a value needs =
XR1
; a sign only directly after the letter
X1 -2
; outside = a sign stands only before a number
X-(1)
; the sequence number comes first
G1 N10
; the block delete slash comes first
N10 /G1
; letters count in upper case only
g1
; there are no O and Q words
O100
Q5
; an address word needs a value
G1 X
; the expression after = is unfinished
X=1+
; one parenthesis too many
X=(1+2))
